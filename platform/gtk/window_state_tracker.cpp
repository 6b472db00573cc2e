#include "window_state_tracker.h"

#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

#include <utility>

namespace knb::gtk {

namespace {

// A saved position is used only when the window's top-left corner lies on a monitor that exists
// now; otherwise a window saved on a detached screen would open out of reach.
bool position_on_a_monitor(int x, int y) {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return false;
  int count = gdk_display_get_n_monitors(display);
  for (int i = 0; i < count; ++i) {
    GdkRectangle area;
    gdk_monitor_get_geometry(gdk_display_get_monitor(display, i), &area);
    if (x >= area.x && y >= area.y && x < area.x + area.width && y < area.y + area.height) return true;
  }
  return false;
}

}  // namespace

WindowPositions window_positions_of(GdkDisplay* display) {
#ifdef GDK_WINDOWING_WAYLAND
  if (display && GDK_IS_WAYLAND_DISPLAY(display)) return WindowPositions::Unknown;
#endif
  return display ? WindowPositions::Reported : WindowPositions::Unknown;
}

WindowStateTracker::WindowStateTracker(std::filesystem::path file, unsigned flags, WindowPositions positions)
    : m_file(std::move(file)), m_flags(flags), m_positions(positions), m_states(read_window_states(m_file)) {}

void WindowStateTracker::restore(const std::string& label, GtkWindow* window) {
  auto it = m_states.find(label);
  if (it == m_states.end()) return;
  const WindowState& s = it->second;
  if ((m_flags & kStateSize) && s.width > 0 && s.height > 0) gtk_window_set_default_size(window, s.width, s.height);
  // Where the compositor places windows itself (Wayland), the move is ignored: nothing to do.
  if ((m_flags & kStatePosition) && s.x && s.y && position_on_a_monitor(*s.x, *s.y)) gtk_window_move(window, *s.x, *s.y);
  if ((m_flags & kStateDecorations)) gtk_window_set_decorated(window, s.decorated);
  if ((m_flags & kStateMaximized) && s.maximized) gtk_window_maximize(window);
  if ((m_flags & kStateFullscreen) && s.fullscreen) gtk_window_fullscreen(window);
  // A window saved as hidden is still shown: windows are built shown, and a window that comes
  // back hidden could not be reached where no tray host runs.
}

void WindowStateTracker::track(const std::string& label, GtkWindow* window) {
  m_live[window] = label;
  WindowState& s = m_states[label];
  s.decorated = gtk_window_get_decorated(window);
  g_signal_connect(window, "configure-event", G_CALLBACK(on_configure), this);
  g_signal_connect(window, "window-state-event", G_CALLBACK(on_state), this);
  g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), this);
}

void WindowStateTracker::capture(GtkWindow* window) {
  auto live = m_live.find(window);
  if (live == m_live.end()) return;
  WindowState& s = m_states[live->second];
  s.visible = gtk_widget_get_visible(GTK_WIDGET(window));
  s.decorated = gtk_window_get_decorated(window);
  // The size and position kept are those of the normal window, so that leaving the maximised or
  // full-screen state after a restore gives back the window the user had.
  if (s.maximized || s.fullscreen || !s.visible) return;
  int width = 0, height = 0, x = 0, y = 0;
  gtk_window_get_size(window, &width, &height);
  gtk_window_get_position(window, &x, &y);
  if (width > 0 && height > 0) {
    s.width = width;
    s.height = height;
  }
  if (m_positions == WindowPositions::Unknown) return;
  s.x = x;
  s.y = y;
}

gboolean WindowStateTracker::on_configure(GtkWidget* widget, GdkEvent*, gpointer self) {
  static_cast<WindowStateTracker*>(self)->capture(GTK_WINDOW(widget));
  return FALSE;
}

gboolean WindowStateTracker::on_state(GtkWidget* widget, GdkEventWindowState* event, gpointer data) {
  auto* self = static_cast<WindowStateTracker*>(data);
  auto live = self->m_live.find(GTK_WINDOW(widget));
  if (live == self->m_live.end()) return FALSE;
  WindowState& s = self->m_states[live->second];
  s.maximized = (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
  s.fullscreen = (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  return FALSE;
}

void WindowStateTracker::on_destroy(GtkWidget* widget, gpointer data) {
  auto* self = static_cast<WindowStateTracker*>(data);
  self->capture(GTK_WINDOW(widget));
  self->m_live.erase(GTK_WINDOW(widget));
}

Status WindowStateTracker::save() {
  for (const auto& [window, label] : m_live) capture(window);
  return write_window_states(m_file, m_states, m_flags);
}

}  // namespace knb::gtk
