#include "signout/logout_wipe.h"

#include "config/constants.h"
#include "embedded/LOGOUT_SCRIPT.h"
#include "nav/addresses.h"
#include "signout/wipe_on_start.h"
#include "text/trim.h"

namespace knb {

std::string_view logout_script() { return embedded::LOGOUT_SCRIPT; }

void logout_wipe(App& app) {
  WebViewHandle main = app.find_webview_window(MAIN_WINDOW_LABEL);
  if (!main) return;
  // The script and its probe run in the shell's world: a script of the page can neither keep the
  // request from going out nor answer the probe in its place.
  if (Status sent = app.run_page_script(main, std::string(logout_script()), ScriptWorld::Shell); !sent)
    app.log_line("[session] không chạy được JS đăng xuất: " + sent.error().message);
  auto flag = std::make_shared<std::atomic<bool>>(false);
  // The thread keeps the web view it was given: the wipe follows this session's page, not
  // whatever the label names later.
  app.thread_start([main, &app, flag] { finish_logout_wipe(main, app, flag); });
}

void finish_logout_wipe(const WebViewHandle& webview, App& app, const LogoutDoneFlag& flag) {
  for (int probe = 0; probe < LOGOUT_POLL_LIMIT; ++probe) {
    app.thread_sleep(LOGOUT_POLL_INTERVAL);
    if (flag->load()) break;
    // A probe that cannot be delivered is dropped: the time-out below covers it.
    (void)app.run_page_script_with_result(webview, std::string(LOGOUT_DONE_PROBE), ScriptWorld::Shell,
                                          [flag](std::string json) { on_logout_done_result(flag, json); });
  }
  if (!flag->load()) app.log_line(LOGOUT_TIMEOUT_LINE);

  if (std::optional<std::filesystem::path> marker = wipe_marker_path(app)) {
    (void)app.create_folders(marker->parent_path());
    if (Status written = app.write_text_file(*marker, login_url()); !written)
      app.log_line("[session] không ghi được dấu hiệu xoá dữ liệu: " + written.error().message);
  }
  if (!app.post_to_event_loop([&app] { restart_after_logout(app); })) app.app_restart();
}

void on_logout_done_result(const LogoutDoneFlag& flag, std::string_view json) {
  if (trim_white_space(json) == "true") flag->exchange(true);
}

void restart_after_logout(App& app) { app.app_restart(); }

}  // namespace knb
