#include "tray_icon.h"

#include <gdk/gdk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif
#include <libayatana-appindicator/app-indicator-enum-types.h>
#include <libayatana-appindicator/app-indicator.h>

#include <system_error>

#include "loop_dispatcher.h"
#include "pixbuf.h"

namespace knb::gtk {

namespace {

constexpr const char* ITEM_ID_KEY = "knb-menu-id";
// The X11 fallback icon the library made, kept on the indicator while it exists (not owned).
constexpr const char* FALLBACK_ICON_KEY = "knb-fallback-icon";

bool on_x11() {
#ifdef GDK_WINDOWING_X11
  return GDK_IS_X11_DISPLAY(gdk_display_get_default());
#else
  return false;
#endif
}

// The library's own class, whose fallback and its undoing the indicator type below wraps.
AppIndicatorClass* library_class() { return static_cast<AppIndicatorClass*>(g_type_class_peek(APP_INDICATOR_TYPE)); }

// Without a watcher the library falls back to a GtkStatusIcon, an XEmbed icon that only an X11
// system tray can show. Elsewhere there is nothing to embed it in, and making it prints criticals
// at every start, so no fallback is made.
GtkStatusIcon* fallback_on_x11_only(AppIndicator* indicator) {
  if (!on_x11() || !library_class()->fallback) return nullptr;
  GtkStatusIcon* icon = library_class()->fallback(indicator);
  g_object_set_data(G_OBJECT(indicator), FALLBACK_ICON_KEY, icon);
  return icon;
}

void forget_fallback(AppIndicator* indicator, GtkStatusIcon* icon) {
  g_object_set_data(G_OBJECT(indicator), FALLBACK_ICON_KEY, nullptr);
  if (library_class()->unfallback) library_class()->unfallback(indicator, icon);
}

void indicator_class_init(gpointer klass, gpointer) {
  auto* indicator_class = static_cast<AppIndicatorClass*>(klass);
  indicator_class->fallback = fallback_on_x11_only;
  indicator_class->unfallback = forget_fallback;
}

// An AppIndicator whose fallback is made on X11 only.
GType indicator_type() {
  static const GType type = [] {
    GTypeQuery parent;
    g_type_query(APP_INDICATOR_TYPE, &parent);
    return g_type_register_static_simple(APP_INDICATOR_TYPE, "KnbTrayIndicator", parent.class_size,
                                         indicator_class_init, parent.instance_size, nullptr, GTypeFlags(0));
  }();
  return type;
}

// The library's name for the category, as app_indicator_new gives it.
const char* category_name(AppIndicatorCategory category) {
  auto* enum_class = static_cast<GEnumClass*>(g_type_class_ref(APP_INDICATOR_TYPE_INDICATOR_CATEGORY));
  GEnumValue* value = g_enum_get_value(enum_class, category);
  const char* nick = value ? value->value_nick : nullptr;
  g_type_class_unref(enum_class);  // enum classes stay alive once made
  return nick;
}

AppIndicator* new_indicator(const std::string& id, const std::string& icon_name,
                            const std::optional<std::filesystem::path>& theme_folder) {
  return APP_INDICATOR(g_object_new(indicator_type(), "id", id.c_str(), "category",
                                    category_name(APP_INDICATOR_CATEGORY_APPLICATION_STATUS), "icon-name",
                                    icon_name.c_str(), "icon-theme-path",
                                    theme_folder ? theme_folder->c_str() : nullptr, nullptr));
}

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
  AppIndicator* indicator = written ? new_indicator(self->m_builder.id, *written, icon_folder)
                                    : new_indicator(self->m_builder.id, fallback_icon_name, std::nullopt);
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

TrayHost TrayIcon::host() const {
  gboolean connected = FALSE;
  g_object_get(m_indicator, "connected", &connected, nullptr);
  if (connected) return TrayHost::Present;
  auto* fallback = static_cast<GtkStatusIcon*>(g_object_get_data(m_indicator, FALLBACK_ICON_KEY));
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  bool embedded = fallback && gtk_status_icon_is_embedded(fallback);
  G_GNUC_END_IGNORE_DEPRECATIONS
  return embedded ? TrayHost::Present : TrayHost::Absent;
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
