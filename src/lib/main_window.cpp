/*
 * Builds the main web view window on the start address, using the two scripts from
 * build_init_scripts, the navigation, page-load, new-window and download hooks (each forwarding to
 * its handler with the application), the size limits and the optional user agent.
 * main_window_user_agent reads the captured agent text from the file ua_file_path names, trims it,
 * and appends the token and version. A missing file, unreadable text or blank content gives none,
 * and the web view keeps its own agent.
 */
#include "lib/main_window.h"

#include "config/constants.h"
#include "lib/init_script.h"
#include "nav/downloads.h"
#include "nav/navigation.h"
#include "nav/new_window.h"
#include "text/trim.h"
#include "ua/ua_file.h"

namespace knb {

std::optional<std::string> main_window_user_agent(App& app) {
  std::optional<std::filesystem::path> path = ua_file_path(app);
  if (!path) return std::nullopt;
  std::optional<std::string> text = app.read_text_file(*path);
  if (!text) return std::nullopt;
  // Text of only white space counts as nothing captured; "  Mozilla/5.0 X \n" becomes "Mozilla/5.0
  // X" before the suffix is added.
  std::string_view agent = trim_white_space(*text);
  if (agent.empty()) return std::nullopt;
  return std::string(agent) + std::string(USER_AGENT_TOKEN) + std::string(APP_VERSION);
}

Result<WebViewHandle> build_main_window(App& app, const Url& start) {
  WebViewWindowBuilder builder;
  builder.label = std::string(MAIN_WINDOW_LABEL);
  builder.url = start;
  MainWindowScripts scripts = build_init_scripts(app);
  builder.init_script = std::move(scripts.page);
  builder.shell_script = std::move(scripts.shell);
  // Both hooks run on the event loop for the life of the window; the application outlives it.
  builder.on_navigation = [&app](const Url& target, UserActivation activation) {
    return on_navigation(app, target, activation);
  };
  // The ForeignLandings record is created once here behind a shared pointer, so every call of this
  // hook works on the same record for the window's life.
  builder.on_page_load = [&app, landings = std::make_shared<ForeignLandings>()](
                             const WebViewHandle& webview, const Url& page, PageLoadEvent kind) {
    on_page_load(app, webview, page, kind, *landings, std::chrono::steady_clock::now());
  };
  builder.title = std::string(PRODUCT_NAME);
  builder.inner_size = MAIN_WINDOW_SIZE;
  builder.min_inner_size = MAIN_WINDOW_MIN_SIZE;
  builder.on_new_window = [&app](const Url& requested, UserActivation activation) {
    on_new_window(app, requested, activation);
  };
  // The hook returns on_download's answer, which can be true only for a requested download that
  // passed its checks.
  builder.on_download = [&app](DownloadReport& report) { return on_download(app, report); };
  builder.user_agent = main_window_user_agent(app);
  return app.build_webview_window(std::move(builder));
}

}  // namespace knb
