#include "tray_icon.h"

#include <libayatana-appindicator/app-indicator.h>

#include <system_error>

#include "loop_dispatcher.h"
#include "pixbuf.h"

namespace knb::gtk {

namespace {

constexpr const char* ITEM_ID_KEY = "knb-menu-id";

// The image as a theme folder holding one PNG file named after the icon; none without an image.
std::optional<std::string> write_icon(const std::optional<RgbaImage>& image, const std::filesystem::path& folder,
                                      const std::string& name) {
  GObjectRef<GdkPixbuf> pixbuf = pixbuf_from_rgba(image);
  if (!pixbuf) return std::nullopt;
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return std::nullopt;
  std::string file = (folder / (name + ".png")).string();
  if (!gdk_pixbuf_save(pixbuf.get(), file.c_str(), "png", nullptr, nullptr)) return std::nullopt;
  return name;
}

}  // namespace

bool is_menu_label(const std::string& text) {
  return text.find('\0') == std::string::npos &&
         g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr);
}

Result<std::unique_ptr<TrayIcon>> TrayIcon::build(TrayIconBuilder builder, const std::filesystem::path& icon_folder,
                                                  const std::string& fallback_icon_name) {
  if (builder.id.empty() || !is_menu_label(builder.id)) return Error{"the tray icon needs an id"};
  std::unique_ptr<TrayIcon> self(new TrayIcon(std::move(builder)));
  self->build_menu();

  // The file is named after the item, so two builds of different products never share it.
  std::string icon_name = self->m_builder.id + "-" + fallback_icon_name;
  std::optional<std::string> written = write_icon(self->m_builder.icon, icon_folder, icon_name);
  // Without an image of its own the item names the application's installed theme icon.
  AppIndicator* indicator =
      written ? app_indicator_new_with_path(self->m_builder.id.c_str(), written->c_str(),
                                            APP_INDICATOR_CATEGORY_APPLICATION_STATUS, icon_folder.c_str())
              : app_indicator_new(self->m_builder.id.c_str(), fallback_icon_name.c_str(),
                                  APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
  if (!indicator) return Error{"cannot create the tray icon"};
  self->m_indicator = G_OBJECT(indicator);
  // Hosts show the item's title where a tooltip would be; the library exports no tooltip of its own.
  app_indicator_set_title(indicator, self->m_builder.tooltip.c_str());
  app_indicator_set_menu(indicator, self->m_menu.get());
  // A middle click (the item's secondary activation) chooses the first text item.
  if (self->m_first_item) app_indicator_set_secondary_activate_target(indicator, self->m_first_item);
  app_indicator_set_status(indicator, APP_INDICATOR_STATUS_ACTIVE);
  return self;
}

TrayIcon::~TrayIcon() {
  if (m_indicator) g_object_unref(m_indicator);
}

void TrayIcon::build_menu() {
  m_menu = GObjectRef<GtkMenu>::take_ref(GTK_MENU(gtk_menu_new()));
  for (const MenuItem& item : m_builder.menu.items) {
    GtkWidget* widget = item.separator ? gtk_separator_menu_item_new() : gtk_menu_item_new_with_label(item.label.c_str());
    if (!item.separator) {
      g_object_set_data_full(G_OBJECT(widget), ITEM_ID_KEY, g_strdup(item.id.c_str()), g_free);
      g_signal_connect(widget, "activate", G_CALLBACK(on_item_activate), this);
      if (!m_first_item) m_first_item = widget;
    }
    gtk_menu_shell_append(GTK_MENU_SHELL(m_menu.get()), widget);
    gtk_widget_show(widget);
  }
}

void TrayIcon::on_item_activate(GtkMenuItem* item, gpointer data) {
  auto* self = static_cast<TrayIcon*>(data);
  const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), ITEM_ID_KEY));
  if (!id || !self->m_builder.on_menu_event) return;
  std::string chosen = id;
  run_guarded("tray menu", [&] { self->m_builder.on_menu_event(chosen); });
}

}  // namespace knb::gtk
