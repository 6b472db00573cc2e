// The opener's gate on arbitrary text. Invariants: an accepted text is within the byte limit,
// UTF-8 without controls, and parses to one of the three schemes (a mail address with no ";" in its
// query and no "=" in its fragment); the line for any refused text is one line of UTF-8 without
// controls.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "nav/opener.h"
#include "policy/control_chars.h"
#include "url/url.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

void check_accepted(const std::string& text) {
  check(text.size() <= knb::EXTERNAL_URL_MAX);
  check(knb::is_utf8(text) && !knb::has_control_char(text));
  const std::optional<knb::Url> url = knb::url_parse(text);
  check(url.has_value());
  check(url->scheme == "https" || url->scheme == "http" || url->scheme == "mailto");
  if (url->scheme == "mailto") {
    check(!url->fragment || url->fragment->find('=') == std::string::npos);
    check(!url->query || url->query->find(';') == std::string::npos);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (knb::is_allowed_external(text)) {
    check_accepted(text);
  } else {
    const std::string line = knb::external_refusal_line(text);
    check(line.starts_with("[nav] TỪ CHỐI mở ngoài: scheme không được phép (") && line.ends_with(")"));
    check(knb::is_utf8(line) && !knb::has_control_char(line));
  }
  return 0;
}
