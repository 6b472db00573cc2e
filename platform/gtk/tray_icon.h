// The notification-area icon on a freedesktop desktop: a StatusNotifierItem exported with
// libayatana-appindicator, with its menu over com.canonical.dbusmenu. Built and used on the loop.
//
// What a host delivers: the menu (on click, as the host decides) and the item's secondary
// activation (a middle click on most hosts), which activates the menu's first text item. The
// library exports no clicks of the icon itself, so the icon-event handler is not called here.
// Where no StatusNotifierWatcher runs, the item is made all the same and waits for one; on X11 the
// library's fallback, an XEmbed icon, may then show in an older system tray. Wayland has no such
// tray, and the fallback is not made there.
#pragma once

#include <gtk/gtk.h>

#include <filesystem>
#include <memory>
#include <string>

#include "g_handles.h"
#include "platform/window_shell.h"

namespace knb::gtk {

class TrayIcon {
 public:
  // `icon_folder` receives the icon's image as a PNG file, since the item names its image by a
  // file in a theme folder instead of sending pixels.
  static Result<std::unique_ptr<TrayIcon>> build(TrayIconBuilder builder, const std::filesystem::path& icon_folder,
                                                 const std::string& fallback_icon_name);
  ~TrayIcon();
  TrayIcon(const TrayIcon&) = delete;
  TrayIcon& operator=(const TrayIcon&) = delete;

  // Whether a host shows the icon now: a StatusNotifierWatcher took the item, or a system tray
  // embeds the X11 fallback.
  TrayHost host() const;

 private:
  explicit TrayIcon(TrayIconBuilder builder) : m_builder(std::move(builder)) {}
  void build_menu();
  static void on_item_activate(GtkMenuItem* item, gpointer self);

  TrayIconBuilder m_builder;
  GObjectRef<GtkMenu> m_menu;
  GtkWidget* m_first_item = nullptr;  // owned by the menu
  GObject* m_indicator = nullptr;  // AppIndicator, kept for the life of the process
};

// A menu label that GTK can show: valid UTF-8 with no NUL.
bool is_menu_label(const std::string& text);

}  // namespace knb::gtk
