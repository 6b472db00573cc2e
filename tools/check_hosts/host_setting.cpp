#include "host_setting.h"

#include "url/url.h"

namespace knb::tools {

std::optional<std::string> host_setting_problem(std::string_view host) {
  if (host.empty()) return "is empty; it must be a host name such as my.example.net";
  // The parser keeps a trailing dot, but "my.kelu.net." is another host name than the one the
  // portal's addresses carry.
  if (host.back() == '.') return "ends with a dot; write the host without it";
  const std::string text = "https://" + std::string(host) + "/";
  const std::optional<Url> url = url_parse(text);
  if (!url || !url->host) return "is not a host the URL parser accepts";
  // A port, a path, user-info or a second host hidden in the text all leave a parsed host (or a
  // port) that differs from the setting, so this one comparison covers them.
  if (*url->host != host || url->port || url->href() != text)
    return "is written as \"" + url->host_port() + "\" by the URL parser; write it that way";
  return std::nullopt;
}

}  // namespace knb::tools
