// Closing the main window hides it in the tray instead of ending the program, so the bell tick,
// inbox notifications and update checks go on; the first such close in a process tells the user.
// Where no tray host shows the icon (stock GNOME), a hidden window could not be reached again:
// there the window is minimised instead, and the notice names the dock, not a tray icon.
#pragma once

#include <atomic>
#include <string_view>

#include "platform/window_shell.h"

namespace knb {

// False at process start; set by the first close request and never reset.
extern std::atomic<bool> TRAY_NOTICE_SHOWN;

inline constexpr std::string_view TRAY_NOTICE_TITLE = "KELU Nimbo vẫn đang chạy";
inline constexpr std::string_view TRAY_NOTICE_BODY =
    "App nằm dưới khay hệ thống để tiếp tục báo tin. Bấm biểu tượng khay → Thoát nếu muốn tắt hẳn.";
// The same notice where no tray host runs.
inline constexpr std::string_view TRAYLESS_NOTICE_BODY =
    "App vẫn chạy để tiếp tục báo tin. Cửa sổ đã thu nhỏ xuống dock — mở lại từ dock hoặc danh sách cửa sổ.";

// The main window's event handler: a close request keeps the window open and hides it, or
// minimises it where no tray host runs.
void on_main_window_event(App& app, WindowEvent& event);

}  // namespace knb
