#include "tray/close_to_tray.h"

#include "config/constants.h"
#include "notify/notifications.h"

namespace knb {

std::atomic<bool> TRAY_NOTICE_SHOWN{false};

void on_main_window_event(App& app, WindowEvent& event) {
  if (event.kind() != WindowEventKind::CloseRequested) return;
  event.keep_window_open();
  // Asked at each close: a tray host may come or go while the application runs.
  const bool tray_shown = app.tray_host() == TrayHost::Present;
  if (WebViewHandle window = app.find_webview_window(MAIN_WINDOW_LABEL))
    (void)(tray_shown ? app.hide_window(window) : app.minimize_window(window));
  // One exchange decides: two close requests in quick succession give one notice, and a notice
  // that failed to show is not tried again.
  if (!TRAY_NOTICE_SHOWN.exchange(true))
    show_notification(app, TRAY_NOTICE_TITLE, tray_shown ? TRAY_NOTICE_BODY : TRAYLESS_NOTICE_BODY);
}

}  // namespace knb
