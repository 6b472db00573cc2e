#include "notification_text.h"

namespace knb::gtk {

std::string notification_body_text(std::string_view body, bool server_reads_markup) {
  if (!server_reads_markup) return std::string(body);
  // Quotes mean something only inside a tag, and no tag can open once "<" is escaped; left as they
  // are, they reach servers that show the body's raw text (a history, a log) unchanged.
  std::string out;
  out.reserve(body.size());
  for (char c : body) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace knb::gtk
