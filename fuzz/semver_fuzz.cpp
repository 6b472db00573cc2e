// Versions arrive from the update manifest, which comes over the network. Parsing must never
// crash, what parses must print back as it was read, and precedence must be a total order that
// agrees with itself.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "config/semver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const size_t cut = text.find('\n');
  const auto a = knb::semver_parse(text.substr(0, cut));
  if (!a) return 0;
  if (a->to_string() != text.substr(0, cut)) std::abort();
  if (knb::semver_compare(*a, *a) != 0) std::abort();
  if (cut == std::string_view::npos) return 0;
  const auto b = knb::semver_parse(text.substr(cut + 1));
  if (!b) return 0;
  // Antisymmetry: swapping the sides reverses the order.
  if (knb::semver_compare(*a, *b) != (0 <=> knb::semver_compare(*b, *a))) std::abort();
  return 0;
}
