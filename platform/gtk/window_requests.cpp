// Window requests of the shell (show, restore, focus), carried out on the loop.
#include "gtk_app.h"

namespace knb::gtk {

Status GtkApp::on_window(const WebViewHandle& handle, std::function<void(GtkWindow*)> request) {
  auto done = m_loop.call_and_wait<Status>([this, handle, request = std::move(request)]() -> Status {
    auto window = window_for(handle);
    if (!window || !window->window()) return Error{"the window does not exist"};
    request(window->window());
    return Status::success();
  });
  return done ? *done : Status(Error{"the event loop did not answer"});
}

Status GtkApp::show_window(const WebViewHandle& window) {
  return on_window(window, [](GtkWindow* w) { gtk_widget_show(GTK_WIDGET(w)); });
}

Status GtkApp::unminimize_window(const WebViewHandle& window) {
  return on_window(window, [](GtkWindow* w) { gtk_window_deiconify(w); });
}

Status GtkApp::focus_window(const WebViewHandle& window) {
  // Presenting raises the window and asks the window manager for the keyboard focus; the time of
  // the current event (a second start's hand-over) lets it pass focus-stealing prevention.
  return on_window(window, [](GtkWindow* w) { gtk_window_present_with_time(w, gtk_get_current_event_time()); });
}

}  // namespace knb::gtk
