// Sign-out with the wipe of this device's web-view data. The running process asks the portal to
// end the session and restarts; the new process wipes the web view's folders before any web view
// exists (wipe_on_start.h) and opens the sign-in page.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <string_view>

#include "platform/window_shell.h"

namespace knb {

inline constexpr std::chrono::milliseconds LOGOUT_POLL_INTERVAL{250};
inline constexpr int LOGOUT_POLL_LIMIT = 40;
inline constexpr std::string_view LOGOUT_DONE_PROBE = "(window.__ruvoLogoutDone === true)";
inline constexpr std::string_view LOGOUT_TIMEOUT_LINE =
    "[session] hết giờ chờ /v1/portal/logout — vẫn tiếp tục xoá dữ liệu máy này";

// Set once by a probe's answer, read by the waiting thread; shared by both until the last lets go.
using LogoutDoneFlag = std::shared_ptr<std::atomic<bool>>;

std::string_view logout_script();

// The page action "logout_wipe": on the event loop; returns at once.
void logout_wipe(App& app);
// The waiting thread's body: probes the page, writes the wipe marker and restarts the program.
void finish_logout_wipe(const WebViewHandle& webview, App& app, const LogoutDoneFlag& flag);
void on_logout_done_result(const LogoutDoneFlag& flag, std::string_view json);
void restart_after_logout(App& app);

}  // namespace knb
