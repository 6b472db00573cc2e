// A window's events as the shell's window-event handlers see them. A close request that a handler
// keeps open leaves the window as it is; without a handler the window closes as GTK's default does.
#include "gtk_webview_window.h"
#include "loop_dispatcher.h"

namespace knb::gtk {

void GtkWebViewWindow::listen_events(std::function<void(WindowEvent&)> handler) {
  m_event_handlers.push_back(std::move(handler));
}

void GtkWebViewWindow::connect_window_events() {
  g_signal_connect(m_window.get(), "delete-event", G_CALLBACK(on_delete_event), this);
  g_signal_connect(m_window.get(), "configure-event", G_CALLBACK(on_configure_event), this);
  g_signal_connect(m_window.get(), "focus-in-event", G_CALLBACK(on_focus_in), this);
  g_signal_connect(m_window.get(), "focus-out-event", G_CALLBACK(on_focus_out), this);
}

bool GtkWebViewWindow::deliver_window_event(WindowEventKind kind) {
  WindowEvent event(kind);
  // A copy: a handler may add another while it runs.
  auto handlers = m_event_handlers;
  for (const auto& handler : handlers) run_guarded("window event", [&] { handler(event); });
  return event.kept_open();
}

gboolean GtkWebViewWindow::on_delete_event(GtkWidget*, GdkEvent*, gpointer data) {
  // TRUE stops GTK from destroying the window.
  return static_cast<GtkWebViewWindow*>(data)->deliver_window_event(WindowEventKind::CloseRequested);
}

gboolean GtkWebViewWindow::on_configure_event(GtkWidget*, GdkEventConfigure* event, gpointer data) {
  auto* self = static_cast<GtkWebViewWindow*>(data);
  GdkRectangle now{event->x, event->y, event->width, event->height};
  GdkRectangle before = std::exchange(self->m_last_geometry, now);
  if (now.width != before.width || now.height != before.height) self->deliver_window_event(WindowEventKind::Resized);
  if (now.x != before.x || now.y != before.y) self->deliver_window_event(WindowEventKind::Moved);
  return FALSE;
}

gboolean GtkWebViewWindow::on_focus_in(GtkWidget*, GdkEvent*, gpointer data) {
  static_cast<GtkWebViewWindow*>(data)->deliver_window_event(WindowEventKind::Focused);
  return FALSE;
}

gboolean GtkWebViewWindow::on_focus_out(GtkWidget*, GdkEvent*, gpointer data) {
  static_cast<GtkWebViewWindow*>(data)->deliver_window_event(WindowEventKind::Unfocused);
  return FALSE;
}

}  // namespace knb::gtk
