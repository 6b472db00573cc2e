// Notification texts as plain text. A freedesktop notification server that announces the
// "body-markup" capability reads the body as a small XML-like markup: "<b>" makes bold, "&lt;"
// becomes "<" and some servers make "<a href>" clickable, which would open an address without the
// external opener's checks. The shell's texts (inbox titles come from portal data) are plain, so
// for such a server every markup character is escaped; the summary is never read as markup.
#pragma once

#include <string>
#include <string_view>

namespace knb::gtk {

// The body as the server must be given it: escaped when it reads markup, unchanged otherwise.
std::string notification_body_text(std::string_view body, bool server_reads_markup);

}  // namespace knb::gtk
