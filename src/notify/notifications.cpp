#include "notify/notifications.h"

#include <string>

namespace knb {

namespace {

constexpr std::string_view NOTIFY_FAILED_LINE = "[bridge] không hiện được thông báo: ";

bool is_continuation_byte(char c) {
  const auto b = static_cast<unsigned char>(c);
  return b >= 0x80 && b <= 0xBF;
}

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
  const Status shown = app.notification_show(truncate_chars(title, NOTIFY_TITLE_MAX),
                                             truncate_chars(body, NOTIFY_BODY_MAX));
  if (!shown.ok()) app.log_line(std::string(NOTIFY_FAILED_LINE) + shown.error().message);
}

}  // namespace knb
