// The web context that every window's web view shares: where WebKit keeps the user's web data,
// the responders of the application's own URI schemes and, in test builds only, the end-to-end
// tests' certificate.
#pragma once

#include <webkit2/webkit2.h>

#include <filesystem>
#include <string>

#include "g_handles.h"

namespace knb::gtk {

class GtkApp;

struct WebDataFolders {
  std::filesystem::path data;   // $XDG_DATA_HOME/<identifier>: local storage, cookies, databases
  std::filesystem::path cache;  // $XDG_CACHE_HOME/<identifier>: HTTP cache, HSTS
};
WebDataFolders web_data_folders(const std::string& identifier);

// Loop thread, after GTK is initialised.
GObjectRef<WebKitWebContext> make_web_context(GtkApp& app);

}  // namespace knb::gtk
