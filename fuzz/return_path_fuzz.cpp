// Return paths and identifiers on arbitrary text, both as given and after one percent-decoding.
// Invariants: the decoder yields UTF-8; an accepted return path is the input unchanged, at most
// RETURN_PATH_MAX bytes, starts with an allowed prefix at a segment boundary, and never holds "..",
// a leading "//", "\", "@", "://", a space, a control or a forbidden encoding; a safe identifier
// holds only ASCII letters, digits, "-" and "_".
#include <cstdint>
#include <cstdlib>
#include <string>

#include "policy/control_chars.h"
#include "policy/return_path.h"
#include "policy/safe_id.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

bool contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

bool starts_in_allowed_area(const std::string& path) {
  for (std::string_view prefix : knb::ALLOWED_RETURN_PREFIXES) {
    if (!path.starts_with(prefix)) continue;
    const size_t end = prefix.size();
    if (end == path.size() || path[end] == '/' || path[end] == '?' || path[end] == '#') return true;
  }
  return false;
}

void check_return_path(const std::string& text) {
  const std::optional<std::string> accepted = knb::validate_return_path(text);
  if (!accepted) return;
  check(*accepted == text);
  check(!text.empty() && text.size() <= knb::RETURN_PATH_MAX);
  check(starts_in_allowed_area(text));
  check(!text.starts_with("//"));
  for (std::string_view bad : {"..", "\\", "@", "://", " "}) check(!contains(text, bad));
  check(knb::is_utf8(text) && !knb::has_control_char(text));
  std::string lower = text;
  for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  for (std::string_view enc : knb::FORBIDDEN_ENCODINGS) check(!contains(lower, enc));
}

void check_safe_id(const std::string& text) {
  if (!knb::is_safe_id(text)) return;
  check(!text.empty() && text.size() <= knb::SAFE_ID_MAX);
  for (char c : text) {
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    check(alnum || c == '-' || c == '_');
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string decoded = knb::percent_decode(text);
  check(knb::is_utf8(decoded));
  // Without any "%", a well-formed text has nothing to decode.
  if (knb::is_utf8(text) && text.find('%') == std::string::npos) check(decoded == text);
  check_return_path(text);
  check_return_path(decoded);
  check_safe_id(text);
  return 0;
}
