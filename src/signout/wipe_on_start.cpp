#include "signout/wipe_on_start.h"

#include <algorithm>

#include "config/constants.h"
#include "nav/addresses.h"
#include "text/trim.h"

namespace knb {

std::optional<std::filesystem::path> wipe_marker_path(App& app) {
  std::optional<std::filesystem::path> folder = app.app_data_folder();
  if (!folder) return std::nullopt;
  return *folder / WIPE_MARKER_NAME;
}

std::vector<std::filesystem::path> webview_data_dirs(App& app) {
  const std::filesystem::path id{std::string(APP_IDENTIFIER)};
  std::vector<std::filesystem::path> dirs;
  if (std::optional<std::filesystem::path> home = app.home_folder()) {
    dirs.push_back(*home / "Library" / "WebKit" / id);
    dirs.push_back(*home / "Library" / "Caches" / id);
    dirs.push_back(*home / ".local" / "share" / id);
    dirs.push_back(*home / ".cache" / id);
  }
  if (std::optional<std::filesystem::path> local = app.env_lookup_raw("LOCALAPPDATA"))
    dirs.push_back(*local / id / "EBWebView");
  // The fixed list only finds the web view's data where the desktop keeps its default folders; a
  // user whose XDG folders point elsewhere would be told the device was wiped while the cookies
  // stayed. The backend names its real folders, and those are wiped too.
  for (const std::filesystem::path& own : app.webview_data_folders())
    if (std::find(dirs.begin(), dirs.end(), own) == dirs.end()) dirs.push_back(own);
  return dirs;
}

std::string wipe_on_start(App& app) {
  std::optional<std::filesystem::path> marker = wipe_marker_path(app);
  if (!marker) return start_url();
  std::optional<std::string> text = app.read_text_file(*marker);
  if (!text) return start_url();
  (void)app.delete_file(*marker);

  for (const std::filesystem::path& dir : webview_data_dirs(app)) {
    if (!app.file_exists(dir)) continue;
    if (Status removed = app.delete_folder_tree(dir); removed)
      app.log_line("[session] đã xoá kho webview: " + dir.string());
    else
      app.log_line("[session] không xoá được " + dir.string() + ": " + removed.error().message);
  }
  std::string_view next = trim_white_space(*text);
  return next.empty() ? login_url() : std::string(next);
}

}  // namespace knb
