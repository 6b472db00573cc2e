/*
 * Builds the tray icon and routes its events. build_tray turns TRAY_MENU into menu items in order,
 * wraps them in one menu and gives the icon builder two callbacks. Menu choices and icon clicks
 * both end in handle_menu_action, which matches the item id against the five known ids; an icon
 * click reuses the "open-app" path. Both callbacks hold the App by reference, so the App must
 * outlive the tray icon.
 */
#include "tray/tray_menu.h"

#include <vector>

#include "config/constants.h"
#include "nav/addresses.h"
#include "nav/main_window_focus.h"
#include "updater/check_update.h"

namespace knb {

namespace {

constexpr std::string_view UNKNOWN_ITEM_LINE = "[menu] mục lạ: ";

// Stops at the first item the backend refuses and returns that error; otherwise the items keep
// TRAY_MENU's order, separators included.
Result<Menu> build_menu(App& app) {
  std::vector<MenuItem> items;
  for (const TrayMenuEntry& entry : TRAY_MENU) {
    Result<MenuItem> item = entry.separator() ? app.menu_separator_new()
                                              : app.menu_item_new(std::string(entry.id), std::string(entry.label));
    if (!item) return item.error();
    items.push_back(std::move(*item));
  }
  return app.menu_new(std::move(items));
}

}  // namespace

// Built at each call from portal_origin(), so both addresses follow whatever origin is current.
std::string deposit_url() { return portal_origin() + "/billing?deposit=1"; }
std::string new_vm_url() { return portal_origin() + "/ai/deploy"; }

Status build_tray(App& app) {
  Result<Menu> menu = build_menu(app);
  if (!menu) return menu.error();
  TrayIconBuilder tray;
  tray.id = std::string(TRAY_ID);
  tray.tooltip = std::string(PRODUCT_NAME);
  tray.icon = app.default_window_icon();
  tray.menu = std::move(*menu);
  // A left click brings the window back (on_tray_icon_event); only the right button opens the menu.
  tray.menu_on_left_click = false;
  tray.on_menu_event = [&app](const std::string& id) { on_tray_menu_event(app, id); };
  tray.on_icon_event = [&app](const TrayIconEvent& event) { on_tray_icon_event(app, event); };
  return app.tray_icon_build(std::move(tray));
}

// Ids must match exactly, case included; any other id, the empty one too, is only logged.
void handle_menu_action(App& app, std::string_view id) {
  if (id == "open-app") {
    open_in_main_window(app, start_url());
  } else if (id == "deposit") {
    open_in_main_window(app, deposit_url());
  } else if (id == "new-vm") {
    open_in_main_window(app, new_vm_url());
  } else if (id == "check-update") {
    check_update(app, CheckKind::Manual);
  } else if (id == "quit") {
    // Exit code 0: quitting from the menu is a normal end of the program.
    app.exit(0);
  } else {
    app.log_line(std::string(UNKNOWN_ITEM_LINE) + std::string(id));
  }
}

void on_tray_menu_event(App& app, const std::string& item_id) { handle_menu_action(app, item_id); }

void on_tray_icon_event(App& app, const TrayIconEvent& event) {
  // Any click, pressed or released and of any button, brings the window back; hovering does not.
  if (event.kind == TrayEventKind::Click) handle_menu_action(app, "open-app");
}

}  // namespace knb
