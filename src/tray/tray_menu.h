// The tray icon and its menu: the way back to a main window hidden in the notification area, two
// portal pages, a manual update check and the one way to end the program.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "platform/result.h"
#include "platform/window_shell.h"

namespace knb {

inline constexpr std::string_view TRAY_ID = "main-tray";

// One entry of TRAY_MENU: a text item, or a separator (empty id and label).
struct TrayMenuEntry {
  std::string_view id;
  std::string_view label;
  bool separator() const { return id.empty(); }
};

inline constexpr std::array<TrayMenuEntry, 7> TRAY_MENU{{
    {"open-app", "Mở KELU Nimbo"},
    {"", ""},
    {"deposit", "Nạp tiền"},
    {"new-vm", "Đặt máy Nimbo"},
    {"", ""},
    {"check-update", "Kiểm tra cập nhật"},
    {"quit", "Thoát"},
}};

std::string deposit_url();  // DEPOSIT_URL: PORTAL_ORIGIN + "/billing?deposit=1"
std::string new_vm_url();   // NEW_VM_URL: PORTAL_ORIGIN + "/ai/deploy"

// Setup's tray step: the menu's entries in order, the menu, then the icon. The first failure is
// handed back and ends the start.
Status build_tray(App& app);

// Runs the action of one menu item id; an id that is not one of the five is logged and ignored.
void handle_menu_action(App& app, std::string_view id);

void on_tray_menu_event(App& app, const std::string& item_id);
void on_tray_icon_event(App& app, const TrayIconEvent& event);

}  // namespace knb
