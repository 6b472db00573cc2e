// The main window's navigation decision on arbitrary addresses. The web view loads the serialised
// form of the address that the hook judged, so the decision must not change when that form is
// parsed again; and an address that stays is one of the three kinds the window may show.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "nav/addresses.h"
#include "nav/navigation.h"
#include "url/url.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::optional<knb::Url> url = knb::url_parse(text);
  if (!url) return 0;
  const bool stays = knb::may_stay_in_main_window(*url);
  const std::optional<knb::Url> again = knb::url_parse(url->href());
  check(again.has_value());
  check(knb::may_stay_in_main_window(*again) == stays);
  if (stays && url->scheme == "https" && url->host != knb::shell_host()) {
    check(url->host == knb::PORTAL_HOST && !url->port.has_value());
  }
  return 0;
}
