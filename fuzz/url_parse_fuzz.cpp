// libFuzzer target for the URL parser. Any input must parse without crashing or undefined
// behaviour, and a parsed address's href must parse again to exactly the same href (otherwise a
// gate that stores and re-reads an address could see a different one). The input is split at the
// first NUL into an address and, after it, a base address, so relative resolution is covered too.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <string_view>

#include "url/url.h"

namespace {

void check_round_trip(const knb::Url& url) {
  const std::string href = url.href();
  const auto again = knb::url_parse(href, nullptr);
  if (!again || again->href() != href) {
    std::fprintf(stderr, "href does not re-parse to itself: %s -> %s\n", href.c_str(),
                 again ? again->href().c_str() : "(failure)");
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const size_t nul = bytes.find('\0');
  const std::string_view input = bytes.substr(0, nul);
  if (const auto url = knb::url_parse(input, nullptr)) check_round_trip(*url);
  if (nul != std::string_view::npos) {
    if (const auto base = knb::url_parse(bytes.substr(nul + 1), nullptr)) {
      if (const auto url = knb::url_parse(input, &*base)) check_round_trip(*url);
    }
  }
  return 0;
}
