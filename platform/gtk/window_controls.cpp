// Showing, hiding, restoring and focusing windows, their events, and the tray: the window shell's
// operations that bring a window hidden in the notification area back.
#include <gdk/gdk.h>
#include <glib.h>
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

#include "activation_token.h"
#include "gtk_app.h"

namespace knb::gtk {

namespace {

// Presents a shown window with the token a second start brought. A compositor raises and focuses
// a window only for a token the desktop gave out for the user's action (a click on a launcher or
// a link); a token the window's own process asks for is refused, or at best marks it urgent.
void present_with_token(GtkWindow* window, const std::string& token) {
#ifdef GDK_WINDOWING_WAYLAND
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  if (GDK_IS_WAYLAND_DISPLAY(display)) {
    // GTK spends the display's startup id on the next focus request (xdg-activation).
    gdk_wayland_display_set_startup_notification_id(display, token.c_str());
    gtk_window_present(window);
    return;
  }
#endif
  // X11: the startup id ends the launch's startup notification and gives the window the time of
  // the user's action, by which the window manager lets it take the focus.
  gtk_window_set_startup_id(window, token.c_str());
  if (std::optional<uint32_t> time = startup_id_time(token)) gtk_window_present_with_time(window, *time);
  else gtk_window_present(window);
}

}  // namespace

Status GtkApp::on_window(const WebViewHandle& handle, std::function<void(GtkWebViewWindow&)> operation) {
  auto done = m_loop.call_and_wait<Status>([this, handle, operation = std::move(operation)]() -> Status {
    auto window = window_for(handle);
    if (!window) return Error{"the window does not exist"};
    operation(*window);
    return Status::success();
  });
  return done ? *done : Status(Error{"the event loop did not answer"});
}

Status GtkApp::show_window(const WebViewHandle& window) {
  return on_window(window, [this](GtkWebViewWindow& w) {
    // On X11 the window manager decides at the map whether the window takes the focus, by the
    // user time that the second start's id carries. Wayland has no such thing: focus_window does it.
    if (m_activation_token && !gtk_widget_get_visible(GTK_WIDGET(w.window())))
      gtk_window_set_startup_id(w.window(), m_activation_token->c_str());
    gtk_widget_show(GTK_WIDGET(w.window()));
  });
}

Status GtkApp::hide_window(const WebViewHandle& window) {
  // The window and its web view stay alive: the page goes on running and the label still finds it.
  return on_window(window, [](GtkWebViewWindow& w) { gtk_widget_hide(GTK_WIDGET(w.window())); });
}

Status GtkApp::unminimize_window(const WebViewHandle& window) {
  return on_window(window, [](GtkWebViewWindow& w) { gtk_window_deiconify(w.window()); });
}

Status GtkApp::minimize_window(const WebViewHandle& window) {
  return on_window(window, [](GtkWebViewWindow& w) { gtk_window_iconify(w.window()); });
}

Status GtkApp::focus_window(const WebViewHandle& window) {
  // Focus only: presenting a hidden window would show it, which is show_window's to do.
  return on_window(window, [this](GtkWebViewWindow& w) {
    if (!gtk_widget_get_visible(GTK_WIDGET(w.window()))) return;
    if (m_activation_token) present_with_token(w.window(), *m_activation_token);
    else gtk_window_present(w.window());
  });
}

Status GtkApp::listen_window_events(const WebViewHandle& window, std::function<void(WindowEvent&)> handler) {
  return on_window(window, [handler = std::move(handler)](GtkWebViewWindow& w) { w.listen_events(handler); });
}

Result<MenuItem> GtkApp::menu_item_new(std::string id, std::string label) {
  if (id.empty() || !is_menu_label(id)) return Error{"a menu item needs an id"};
  if (!is_menu_label(label)) return Error{"the label of menu item " + id + " is not text"};
  return MenuItem{std::move(id), std::move(label), false};
}

Result<MenuItem> GtkApp::menu_separator_new() { return MenuItem{"", "", true}; }

Result<Menu> GtkApp::menu_new(std::vector<MenuItem> items) {
  if (items.empty()) return Error{"a menu needs items"};
  return Menu{std::move(items)};
}

Status GtkApp::tray_icon_build(TrayIconBuilder builder) {
  auto built = m_loop.call_and_wait<Status>([this, builder = std::move(builder)]() mutable -> Status {
    if (m_tray) return Error{"the tray icon exists already"};
    // The image lives in the user's runtime folder: private to the user and gone at log-out.
    std::filesystem::path folder = std::filesystem::path(g_get_user_runtime_dir()) / identifier() / "tray";
    auto tray = TrayIcon::build(std::move(builder), folder, identifier());
    if (!tray) return tray.error();
    m_tray = std::move(*tray);
    return Status::success();
  });
  return built ? *built : Status(Error{"the event loop did not answer"});
}

TrayHost GtkApp::tray_host() {
  auto host = m_loop.call_and_wait<TrayHost>([this] { return m_tray ? m_tray->host() : TrayHost::Absent; });
  return host.value_or(TrayHost::Absent);
}

std::optional<RgbaImage> GtkApp::default_window_icon() { return m_context->default_window_icon; }

}  // namespace knb::gtk
