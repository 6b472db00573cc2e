#include "policy/return_path.h"

#include "policy/control_chars.h"
#include "url/url.h"

namespace knb {

namespace {

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

std::string ascii_lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Space and controls end a path in some readers and split it in others; a text that is not UTF-8
// has no characters to judge, so it is refused with them.
bool has_forbidden_char(std::string_view text) {
  return !is_utf8(text) || has_control_char(text) || contains(text, " ");
}

// A second encoding layer would turn into "/", "\", NUL or "." when the portal decodes the path
// again, after these checks have passed.
bool has_forbidden_encoding(std::string_view text) {
  const std::string lower = ascii_lowered(text);
  for (std::string_view enc : FORBIDDEN_ENCODINGS) {
    if (contains(lower, enc)) return true;
  }
  return false;
}

// The path must stay on the portal origin and inside the portal's tree: "//" and "\" would name
// another host, ".." would climb out of the allowed area, "@" and "://" smuggle in an authority.
bool leaves_portal_tree(std::string_view text) {
  return text.front() != '/' || text.starts_with("//") || contains(text, "\\") ||
         contains(text, "..") || contains(text, "://") || contains(text, "@");
}

}  // namespace

// Decoded once, so a slash, backslash, NUL or dot encoded twice still shows as an encoding to the
// validator afterwards.
std::string percent_decode(std::string_view text) {
  return utf8_decode_lossy(percent_decode_bytes(text));
}

std::optional<std::string> validate_return_path(std::string_view text) {
  if (text.empty() || text.size() > RETURN_PATH_MAX) return std::nullopt;
  if (has_forbidden_char(text)) return std::nullopt;
  if (has_forbidden_encoding(text)) return std::nullopt;
  if (leaves_portal_tree(text)) return std::nullopt;
  if (!has_allowed_return_prefix(text)) return std::nullopt;
  return std::string(text);
}

bool has_allowed_return_prefix(std::string_view path) {
  const std::string_view part = path.substr(0, path.find_first_of("?#"));
  for (std::string_view prefix : ALLOWED_RETURN_PREFIXES) {
    if (part == prefix) return true;
    // The prefix must end at a segment boundary: "/billingx" is another area.
    if (part.starts_with(prefix) && part.substr(prefix.size()).starts_with('/')) return true;
  }
  return false;
}

}  // namespace knb
