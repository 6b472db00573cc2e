#include "nav/opener.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "notify/notifications.h"
#include "policy/control_chars.h"
#include "url/url.h"

namespace knb {

namespace {

constexpr std::string_view REFUSED_LINE = "[nav] TỪ CHỐI mở ngoài: scheme không được phép (";
constexpr std::string_view OPEN_FAILED_LINE = "[nav] không mở được trình duyệt hệ thống cho ";

template <size_t N>
bool is_one_of(const std::array<std::string_view, N>& list, std::string_view value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

void ascii_lower(std::string& text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
}

// A key is read as a mail client reads a form field name, so a percent-encoded "cc" counts as
// "cc" and a "+" inside a key becomes a space (and never matches).
bool mail_key_allowed(std::string_view piece) {
  std::string key = form_urlencoded_decode(piece.substr(0, piece.find('=')));
  ascii_lower(key);
  return is_one_of(MAILTO_KEYS, key);
}

// Mail clients read header fields from the query and some also after ";" or from the fragment;
// only the four harmless fields may reach them, so "to", "attach" and friends are refused.
bool mail_fields_allowed(const Url& url) {
  if (url.fragment && url.fragment->find('=') != std::string::npos) return false;
  if (url.query && url.query->find(';') != std::string::npos) return false;
  std::string_view rest = url.query ? std::string_view(*url.query) : std::string_view();
  while (!rest.empty()) {
    const size_t amp = rest.find('&');
    const std::string_view piece = rest.substr(0, amp);
    if (!piece.empty() && !mail_key_allowed(piece)) return false;
    if (amp == std::string_view::npos) break;
    rest.remove_prefix(amp + 1);
  }
  return true;
}

void append_escape(std::string& out, unsigned code_point) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "\\u{%X}", code_point);
  out += buf;
}

// The head of a refused text for the log line. Refused texts may hold line breaks or bytes that
// are not UTF-8; controls are written as escapes so that a refusal stays one readable line and
// cannot forge another.
std::string refusal_head(std::string_view text) {
  const std::string_view head = text.substr(0, text.find(':'));
  const std::string cut = utf8_decode_lossy(truncate_chars(head, SCHEME_LOG_MAX));
  std::string out;
  for (size_t i = 0; i < cut.size(); ++i) {
    const auto b = static_cast<unsigned char>(cut[i]);
    if (b < 0x80 && is_control_char(b)) {
      append_escape(out, b);
      continue;
    }
    // After decoding, C2 80..C2 9F are exactly the C1 controls U+0080..U+009F.
    if (b == 0xC2 && i + 1 < cut.size() && static_cast<unsigned char>(cut[i + 1]) <= 0x9F) {
      append_escape(out, static_cast<unsigned char>(cut[i + 1]));
      ++i;
      continue;
    }
    out.push_back(cut[i]);
  }
  return out;
}

}  // namespace

bool is_allowed_external(std::string_view text) {
  if (text.size() > EXTERNAL_URL_MAX) return false;
  // The URL parser silently drops tabs and line breaks and trims controls, so a text the parser
  // reads as harmless could still carry them to the system handler: refuse them before parsing.
  if (!is_utf8(text) || has_control_char(text)) return false;
  const std::optional<Url> url = url_parse(text);
  if (!url) return false;
  if (url->scheme == "mailto") return mail_fields_allowed(*url);
  // Only the parsed scheme counts: "JavaScript:" and "FILE:" are compared lower-cased, and
  // "https:host" without slashes is a web address for the parser and the browser alike.
  return is_one_of(EXTERNAL_SCHEMES, url->scheme);
}

std::string external_refusal_line(std::string_view text) {
  return std::string(REFUSED_LINE) + refusal_head(text) + ")";
}

void open_external(App& app, std::string_view text) {
  if (!is_allowed_external(text)) {
    app.log_line(external_refusal_line(text));
    return;
  }
  // The caller's text, not the parser's serialisation: the user gets exactly the address asked for.
  const Status opened = app.open_with_system(text);
  if (!opened.ok()) {
    app.log_line(std::string(OPEN_FAILED_LINE) + std::string(text) + ": " + opened.error().message);
  }
}

}  // namespace knb
