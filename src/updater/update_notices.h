// What the user is told about updates: every outcome is a system notification with these texts.
#pragma once

#include <string>
#include <string_view>

#include "build_settings.h"

namespace knb {

// A notification's title and body; the update checker's show() passes both to show_notification.
struct UpdateNotice {
  std::string title;
  std::string body;
};

// Shown by a manual check when no usable public key is configured; the body sends the user to
// PORTAL_HOST for a download.
inline UpdateNotice notice_updater_off() {
  return {"Tự cập nhật chưa bật", "Bản này chưa ký nên không nhận cập nhật tự động. Tải bản mới tại " +
                                      std::string(settings::PORTAL_HOST) + "."};
}
inline UpdateNotice notice_check_failed() {
  return {"Không kiểm tra được cập nhật", "Kiểm lại kết nối mạng rồi thử lại."};
}
inline UpdateNotice notice_up_to_date() {
  return {"Đã là bản mới nhất", "KELU Nimbo của bạn đang ở phiên bản mới nhất."};
}
// Shown just before a manual install starts; the body tells the user the app will restart by
// itself.
inline UpdateNotice notice_installing(std::string_view version) {
  return {"Đang cập nhật", "Đang tải KELU Nimbo " + std::string(version) + ", app sẽ tự khởi động lại."};
}
// Shown only by automatic checks, which never install; the body points to the tray item that does.
inline UpdateNotice notice_update_available(std::string_view version) {
  return {"Có bản cập nhật mới",
          "KELU Nimbo " + std::string(version) + " — vào menu \"Kiểm tra cập nhật\" để cài."};
}
// Shown after install returns with an error, once that error has been logged.
inline UpdateNotice notice_install_failed() {
  return {"Cập nhật thất bại", "Không cài được bản mới. Thử lại sau hoặc tải tay tại " +
                                   std::string(settings::PORTAL_HOST) + "."};
}

}  // namespace knb
