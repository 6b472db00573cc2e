// Where the web view keeps the user's web data, apart from the shell's own state. Free of GTK, so
// the backend's tests check it on the real file system.
#pragma once

#include <filesystem>
#include <string>

namespace knb::gtk {

struct WebDataFolders {
  std::filesystem::path data;   // local storage, cookies, databases
  std::filesystem::path cache;  // HTTP cache, HSTS
};

// "<data_home>/<identifier>" and "<cache_home>/<identifier>", except where one of them is the
// application-data folder or holds it (XDG_CONFIG_HOME set to XDG_DATA_HOME, say): a wipe of the
// web view's data would then take the shell's own state with it, so that folder becomes
// "<identifier>-webview" beside it. Links are resolved before comparing.
WebDataFolders web_data_folders_apart_from(const std::filesystem::path& app_data,
                                           const std::filesystem::path& data_home,
                                           const std::filesystem::path& cache_home, const std::string& identifier);

}  // namespace knb::gtk
