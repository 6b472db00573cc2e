// One click or key press of the user opens at most one window or outside address. WebKit lets a
// page open windows only while it handles the user's input, but then as many as it likes: twenty
// window.open calls in one click handler each reach `create`, and a cross-origin frame's click can
// ask as well; a mail address set by a script needs no input at all. Each press that reaches the
// web view gives one activation; the first new-window request or navigation put to the navigation
// hook that WebKit marks as a user's gesture takes it, and every later one until the next press
// finds it spent. A new press replaces an unused activation rather than adding to it, so clicks the
// page ignored cannot be saved up for a burst later.
#include "gtk_webview_window.h"

namespace knb::gtk {

void GtkWebViewWindow::connect_input_events() {
  // Before WebKit's own handlers (the signals run last), which pass the input to the page: the
  // press is noted before any script can answer it. Nothing here stops the event.
  GtkWidget* view = GTK_WIDGET(m_web_view.get());
  g_signal_connect(view, "button-press-event", G_CALLBACK(on_user_input), this);
  g_signal_connect(view, "key-press-event", G_CALLBACK(on_user_input), this);
  g_signal_connect(view, "touch-event", G_CALLBACK(on_user_input), this);
}

gboolean GtkWebViewWindow::on_user_input(GtkWidget*, GdkEvent* event, gpointer data) {
  const GdkEventType type = gdk_event_get_event_type(event);
  if (type == GDK_BUTTON_PRESS || type == GDK_KEY_PRESS || type == GDK_TOUCH_BEGIN)
    static_cast<GtkWebViewWindow*>(data)->m_input_unspent = true;
  return FALSE;
}

UserActivation GtkWebViewWindow::take_activation(WebKitNavigationAction* action) {
  // WebKit's own mark says the request came while the page handled input at all; the press says
  // which input, so that only one request of it counts.
  if (!webkit_navigation_action_is_user_gesture(action) || !m_input_unspent) return UserActivation::Spent;
  m_input_unspent = false;
  return UserActivation::Fresh;
}

}  // namespace knb::gtk
