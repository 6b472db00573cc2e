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

namespace {

// `folder` is `inner` or one of the folders above it, as the paths are written.
bool holds(const std::filesystem::path& folder, const std::filesystem::path& inner) {
  std::filesystem::path outer = folder.lexically_normal(), in = inner.lexically_normal();
  if (!outer.has_filename()) outer = outer.parent_path();
  auto [end_of_outer, _] = std::mismatch(outer.begin(), outer.end(), in.begin(), in.end());
  return end_of_outer == outer.end();
}

}  // namespace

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
  // Odd folder settings (XDG_CONFIG_HOME equal to XDG_DATA_HOME) can make one of the fixed
  // folders the application-data folder, or one above it: the shell's own state is not the web
  // view's data, and the marker that drives this wipe lives there.
  if (std::optional<std::filesystem::path> own_state = app.app_data_folder())
    std::erase_if(dirs, [&](const std::filesystem::path& dir) { return holds(dir, *own_state); });
  return dirs;
}

std::string wipe_on_start(App& app) {
  std::optional<std::filesystem::path> marker = wipe_marker_path(app);
  if (!marker) return start_url();
  std::optional<std::string> text = app.read_text_file(*marker);
  if (!text) return start_url();

  bool all_gone = true;
  for (const std::filesystem::path& dir : webview_data_dirs(app)) {
    // Only a folder that is surely not there is passed over: one that could not be looked at may
    // still hold the old session, and counts as one that could not be removed.
    Result<bool> there = app.path_exists(dir);
    if (there && !*there) continue;
    Status removed = there ? app.delete_folder_tree(dir) : Status(there.error());
    if (removed) {
      app.log_line("[session] đã xoá kho webview: " + dir.string());
    } else {
      app.log_line("[session] không xoá được " + dir.string() + ": " + removed.error().message);
      all_gone = false;
    }
  }
  // The marker goes last, and only once nothing is left: a start that ends in the middle of the
  // wipe, or a folder that resists, leaves it for the next start to wipe again. Deleted first, a
  // crash would leave the old session's cookies on disk with no one to remove them.
  if (all_gone) (void)app.delete_file(*marker);
  std::string_view next = trim_white_space(*text);
  return next.empty() ? login_url() : std::string(next);
}

}  // namespace knb
