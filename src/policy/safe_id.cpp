#include "policy/safe_id.h"

#include <algorithm>

namespace knb {

namespace {

// A closed list of bytes, so that a segment can never carry a dot, a slash, a percent-escape or
// a look-alike letter into the portal path it is placed in.
bool is_id_byte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

template <class T>
bool all_safe(std::span<const T> texts) {
  return std::all_of(texts.begin(), texts.end(), [](const T& t) { return is_safe_id(t); });
}

}  // namespace

bool is_safe_id(std::string_view text) {
  if (text.empty() || text.size() > SAFE_ID_MAX) return false;
  return std::all_of(text.begin(), text.end(), is_id_byte);
}

bool are_safe_ids(std::span<const std::string> texts) { return all_safe(texts); }

bool are_safe_ids(std::span<const std::string_view> texts) { return all_safe(texts); }

}  // namespace knb
