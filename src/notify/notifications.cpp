#include "notify/notifications.h"

#include <string>

namespace knb {

namespace {

constexpr std::string_view NOTIFY_FAILED_LINE = "[bridge] không hiện được thông báo: ";

bool is_continuation_byte(char c) {
  const auto b = static_cast<unsigned char>(c);
  return b >= 0x80 && b <= 0xBF;
}

// A notification text ends at its first NUL. No notification service carries one (C strings on
// D-Bus, XML on Windows), and cutting here, before the limits are counted, decides the shown text
// in one place instead of leaving it to where each backend happens to stop reading.
std::string_view before_nul(std::string_view text) { return text.substr(0, text.find('\0')); }

}  // namespace

std::string truncate_chars(std::string_view text, size_t n) {
  // A character starts at every byte that is not a continuation byte; cutting just before the
  // start of character n+1 never splits a multi-byte sequence.
  size_t seen = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (is_continuation_byte(text[i])) continue;
    if (seen == n) return std::string(text.substr(0, i));
    ++seen;
  }
  return std::string(text);
}

void show_notification(App& app, std::string_view title, std::string_view body) {
  const Status shown = app.notification_show(truncate_chars(before_nul(title), NOTIFY_TITLE_MAX),
                                             truncate_chars(before_nul(body), NOTIFY_BODY_MAX));
  if (!shown.ok()) app.log_line(std::string(NOTIFY_FAILED_LINE) + shown.error().message);
}

}  // namespace knb
