// The basic URL parser of the WHATWG URL Standard (https://url.spec.whatwg.org/, "URL parsing"),
// without state override (the shell never uses the URL setters). Each state is one member
// function named after the Standard's state.
//
// The Standard walks code points; this walks the UTF-8 bytes. That is the same machine: every
// character the states compare against is ASCII, every non-ASCII byte is percent-encoded by each
// encode set, and hosts are decoded as UTF-8 before IDNA sees them.
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "url/url.h"
#include "url/url_internal.h"

namespace knb {
namespace {

using url_detail::append_percent_encoded;
using url_detail::ascii_lower;
using url_detail::EncodeSet;
using url_detail::HostKind;
using url_detail::is_ascii_alpha;
using url_detail::is_ascii_digit;

constexpr int END = -1;  // the Standard's EOF code point

enum class State : uint8_t {
  SchemeStart, Scheme, NoScheme, SpecialRelativeOrAuthority, PathOrAuthority, Relative,
  RelativeSlash, SpecialAuthoritySlashes, SpecialAuthorityIgnoreSlashes, Authority, Host, Port,
  File, FileSlash, FileHost, PathStart, Path, OpaquePath, Query, Fragment,
};

bool is_c0_control_or_space(char c) { return static_cast<unsigned char>(c) <= 0x20; }
bool is_tab_or_newline(char c) { return c == '\t' || c == '\n' || c == '\r'; }

bool is_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_ascii_alpha(static_cast<unsigned char>(s[0])) &&
         (s[1] == ':' || s[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view s) {
  return is_windows_drive_letter(s) && s[1] == ':';
}

bool starts_with_windows_drive_letter(std::string_view s) {
  if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
  if (s.size() == 2) return true;
  const char third = s[2];
  return third == '/' || third == '\\' || third == '?' || third == '#';
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view lower) {
  if (a.size() != lower.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != lower[i]) return false;
  }
  return true;
}

bool is_single_dot_segment(std::string_view s) {
  return s == "." || equals_ignoring_ascii_case(s, "%2e");
}

bool is_double_dot_segment(std::string_view s) {
  return s == ".." || equals_ignoring_ascii_case(s, ".%2e") ||
         equals_ignoring_ascii_case(s, "%2e.") || equals_ignoring_ascii_case(s, "%2e%2e");
}

std::optional<uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

bool is_special_scheme(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" ||
         scheme == "ftp" || scheme == "file";
}

class Parser {
 public:
  Parser(std::string_view input, const Url* base) : m_base(base) { prepare_input(input); }

  std::optional<Url> run() {
    const auto size = static_cast<std::ptrdiff_t>(m_input.size());
    for (;;) {
      if (!step(m_pointer >= 0 && m_pointer < size
                    ? static_cast<unsigned char>(m_input[static_cast<size_t>(m_pointer)])
                    : END)) {
        return std::nullopt;
      }
      if (m_pointer >= size) break;
      ++m_pointer;
    }
    return std::move(m_url);
  }

 private:
  // Leading and trailing C0 controls and spaces are dropped, and every tab and newline removed,
  // before parsing: the web engine does the same, so "java\tscript:" is "javascript:". Input that
  // is not UTF-8 is read as the engine reads such bytes, with U+FFFD in place of each bad part.
  void prepare_input(std::string_view input) {
    while (!input.empty() && is_c0_control_or_space(input.front())) input.remove_prefix(1);
    while (!input.empty() && is_c0_control_or_space(input.back())) input.remove_suffix(1);
    // Written as an OR over all bytes and three memchr calls so that the common case, plain
    // ASCII without tabs or newlines, costs a few vector instructions and no copy.
    unsigned char all_bits = 0;
    for (char c : input) all_bits |= static_cast<unsigned char>(c);
    const bool tab_or_newline = std::memchr(input.data(), '\t', input.size()) != nullptr ||
                                std::memchr(input.data(), '\n', input.size()) != nullptr ||
                                std::memchr(input.data(), '\r', input.size()) != nullptr;
    if (all_bits >= 0x80 && !url_detail::is_valid_utf8(input)) {
      m_storage = utf8_decode_lossy(input);
    } else if (tab_or_newline) {
      m_storage.assign(input);
    } else {
      m_input = input;
      return;
    }
    std::erase_if(m_storage, is_tab_or_newline);
    m_input = m_storage;
  }

  bool remaining_starts_with(char c) const {
    const auto next = static_cast<size_t>(m_pointer + 1);
    return next < m_input.size() && m_input[next] == c;
  }

  // Length of the run of bytes from the pointer on that are copied unchanged: outside `set` and
  // not a delimiter of the current state. Taking such a run at once spares a trip through the
  // state machine for each byte; the result is the same as taking them one by one.
  template <typename IsDelimiter>
  size_t plain_run(EncodeSet set, IsDelimiter is_delimiter) const {
    size_t i = static_cast<size_t>(m_pointer);
    while (i < m_input.size()) {
      const auto b = static_cast<unsigned char>(m_input[i]);
      if (url_detail::in_encode_set(b, set) || is_delimiter(b)) break;
      ++i;
    }
    return i - static_cast<size_t>(m_pointer);
  }

  // Appends the byte at the pointer, percent-encoded when it is in `set`, or the plain run that
  // starts there, and leaves the pointer on the last byte taken.
  template <typename IsDelimiter>
  void append_encoded_run(std::string& out, int c, EncodeSet set, IsDelimiter is_delimiter) {
    const size_t run = plain_run(set, is_delimiter);
    if (run == 0) {
      append_percent_encoded(out, static_cast<unsigned char>(c), set);
      return;
    }
    out.append(m_input.data() + m_pointer, run);
    m_pointer += static_cast<std::ptrdiff_t>(run) - 1;
  }

  // Appends the bytes from the pointer up to the next delimiter to the buffer, unchanged.
  template <typename IsDelimiter>
  void append_raw_run(IsDelimiter is_delimiter) {
    size_t i = static_cast<size_t>(m_pointer) + 1;
    while (i < m_input.size() && !is_delimiter(static_cast<unsigned char>(m_input[i]))) ++i;
    m_buffer.append(m_input.data() + m_pointer, i - static_cast<size_t>(m_pointer));
    m_pointer = static_cast<std::ptrdiff_t>(i) - 1;
  }

  bool is_special_backslash(unsigned char b) const { return m_special && b == '\\'; }

  std::string_view rest_from_pointer() const {
    return m_pointer < 0 ? m_input : m_input.substr(static_cast<size_t>(m_pointer));
  }

  void set_scheme(std::string scheme) {
    m_url.scheme = std::move(scheme);
    m_special = is_special_scheme(m_url.scheme);
  }

  void start_query() {
    m_url.query.emplace();
    m_state = State::Query;
  }

  void start_fragment() {
    m_url.fragment.emplace();
    m_state = State::Fragment;
  }

  void shorten_path() {
    auto& path = m_url.path;
    // A drive letter is the root of a file path; ".." never climbs above it.
    if (m_url.scheme == "file" && path.size() == 1 && is_normalized_windows_drive_letter(path[0])) {
      return;
    }
    if (!path.empty()) path.pop_back();
  }

  void copy_authority_from_base() {
    m_url.username = m_base->username;
    m_url.password = m_base->password;
    m_url.host = m_base->host;
    m_url.port = m_base->port;
  }

  bool is_path_end(int c) const { return c == END || c == '/' || c == '?' || c == '#' || (m_special && c == '\\'); }

  bool step(int c) {
    switch (m_state) {
      case State::SchemeStart: scheme_start_state(c); return true;
      case State::Scheme: scheme_state(c); return true;
      case State::NoScheme: return no_scheme_state(c);
      case State::SpecialRelativeOrAuthority: special_relative_or_authority_state(c); return true;
      case State::PathOrAuthority: path_or_authority_state(c); return true;
      case State::Relative: relative_state(c); return true;
      case State::RelativeSlash: relative_slash_state(c); return true;
      case State::SpecialAuthoritySlashes: special_authority_slashes_state(c); return true;
      case State::SpecialAuthorityIgnoreSlashes: special_authority_ignore_slashes_state(c); return true;
      case State::Authority: return authority_state(c);
      case State::Host: return host_state(c);
      case State::Port: return port_state(c);
      case State::File: file_state(c); return true;
      case State::FileSlash: file_slash_state(c); return true;
      case State::FileHost: return file_host_state(c);
      case State::PathStart: path_start_state(c); return true;
      case State::Path: path_state(c); return true;
      case State::OpaquePath: opaque_path_state(c); return true;
      case State::Query: query_state(c); return true;
      case State::Fragment: fragment_state(c); return true;
    }
    return false;
  }

  void scheme_start_state(int c) {
    if (c != END && is_ascii_alpha(static_cast<unsigned char>(c))) {
      m_buffer.push_back(ascii_lower(static_cast<char>(c)));
      m_state = State::Scheme;
    } else {
      m_state = State::NoScheme;
      --m_pointer;
    }
  }

  void scheme_state(int c) {
    if (c != END && (is_ascii_alpha(static_cast<unsigned char>(c)) ||
                     is_ascii_digit(static_cast<unsigned char>(c)) || c == '+' || c == '-' ||
                     c == '.')) {
      m_buffer.push_back(ascii_lower(static_cast<char>(c)));
    } else if (c == ':') {
      set_scheme(std::move(m_buffer));
      m_buffer.clear();
      if (m_url.scheme == "file") {
        m_state = State::File;
      } else if (m_special && m_base != nullptr && m_base->scheme == m_url.scheme) {
        m_state = State::SpecialRelativeOrAuthority;
      } else if (m_special) {
        m_state = State::SpecialAuthoritySlashes;
      } else if (remaining_starts_with('/')) {
        m_state = State::PathOrAuthority;
        ++m_pointer;
      } else {
        m_url.opaque_path = true;
        m_url.path.assign(1, std::string());
        m_state = State::OpaquePath;
      }
    } else {
      // Not a scheme after all: start over, reading the input as a relative address.
      m_buffer.clear();
      m_state = State::NoScheme;
      m_pointer = -1;
    }
  }

  bool no_scheme_state(int c) {
    if (m_base == nullptr || (m_base->opaque_path && c != '#')) return false;
    if (m_base->opaque_path) {
      set_scheme(m_base->scheme);
      m_url.opaque_path = true;
      m_url.path = m_base->path;
      m_url.query = m_base->query;
      start_fragment();
    } else {
      m_state = m_base->scheme != "file" ? State::Relative : State::File;
      --m_pointer;
    }
    return true;
  }

  void special_relative_or_authority_state(int c) {
    if (c == '/' && remaining_starts_with('/')) {
      m_state = State::SpecialAuthorityIgnoreSlashes;
      ++m_pointer;
    } else {
      m_state = State::Relative;
      --m_pointer;
    }
  }

  void path_or_authority_state(int c) {
    if (c == '/') {
      m_state = State::Authority;
    } else {
      m_state = State::Path;
      --m_pointer;
    }
  }

  void relative_state(int c) {
    set_scheme(m_base->scheme);
    if (c == '/' || (m_special && c == '\\')) {
      m_state = State::RelativeSlash;
      return;
    }
    copy_authority_from_base();
    m_url.path = m_base->path;
    m_url.query = m_base->query;
    if (c == '?') {
      start_query();
    } else if (c == '#') {
      start_fragment();
    } else if (c != END) {
      m_url.query.reset();
      shorten_path();
      m_state = State::Path;
      --m_pointer;
    }
  }

  void relative_slash_state(int c) {
    if (m_special && (c == '/' || c == '\\')) {
      m_state = State::SpecialAuthorityIgnoreSlashes;
    } else if (c == '/') {
      m_state = State::Authority;
    } else {
      copy_authority_from_base();
      m_state = State::Path;
      --m_pointer;
    }
  }

  void special_authority_slashes_state(int c) {
    m_state = State::SpecialAuthorityIgnoreSlashes;
    if (c == '/' && remaining_starts_with('/')) {
      ++m_pointer;
    } else {
      --m_pointer;
    }
  }

  void special_authority_ignore_slashes_state(int c) {
    if (c != '/' && c != '\\') {
      m_state = State::Authority;
      --m_pointer;
    }
  }

  bool authority_state(int c) {
    if (c == '@') {
      std::string* target = m_password_token_seen ? &m_url.password : &m_url.username;
      // A second "@" belongs to the user information; the last one ends it.
      if (m_at_sign_seen) target->append("%40");
      m_at_sign_seen = true;
      for (char b : m_buffer) {
        if (b == ':' && !m_password_token_seen) {
          m_password_token_seen = true;
          target = &m_url.password;
          continue;
        }
        append_percent_encoded(*target, static_cast<unsigned char>(b), EncodeSet::Userinfo);
      }
      m_buffer.clear();
    } else if (is_path_end(c)) {
      // "user@" with no host is refused rather than read as an empty host.
      if (m_at_sign_seen && m_buffer.empty()) return false;
      m_pointer -= static_cast<std::ptrdiff_t>(m_buffer.size()) + 1;
      m_buffer.clear();
      m_state = State::Host;
    } else {
      append_raw_run([this](unsigned char b) {
        return b == '@' || b == '/' || b == '?' || b == '#' || is_special_backslash(b);
      });
    }
    return true;
  }

  bool set_host_from_buffer() {
    auto host = url_detail::parse_host(m_buffer, m_special ? HostKind::Domain : HostKind::Opaque);
    if (!host) return false;
    m_url.host = std::move(host);
    m_buffer.clear();
    return true;
  }

  bool host_state(int c) {
    if (c == ':' && !m_inside_brackets) {
      if (m_buffer.empty()) return false;
      if (!set_host_from_buffer()) return false;
      m_state = State::Port;
    } else if (is_path_end(c)) {
      --m_pointer;
      if (m_special && m_buffer.empty()) return false;
      if (!set_host_from_buffer()) return false;
      m_state = State::PathStart;
    } else if (c == '[' || c == ']') {
      m_inside_brackets = c == '[';
      m_buffer.push_back(static_cast<char>(c));
    } else {
      append_raw_run([this](unsigned char b) {
        return b == ':' || b == '/' || b == '?' || b == '#' || b == '[' || b == ']' ||
               is_special_backslash(b);
      });
    }
    return true;
  }

  bool port_state(int c) {
    if (c != END && is_ascii_digit(static_cast<unsigned char>(c))) {
      // Leading zeros are allowed, so only the value is kept, clamped above the largest port.
      m_port_value = std::min<uint32_t>(m_port_value * 10 + static_cast<uint32_t>(c - '0'), 100000);
      m_port_digits = true;
      return true;
    }
    if (!is_path_end(c)) return false;
    if (m_port_digits) {
      if (m_port_value > 65535) return false;
      const auto port = static_cast<uint16_t>(m_port_value);
      if (default_port(m_url.scheme) == port) {
        m_url.port.reset();
      } else {
        m_url.port = port;
      }
    }
    m_state = State::PathStart;
    --m_pointer;
    return true;
  }

  void file_state(int c) {
    set_scheme("file");
    m_url.host.emplace();
    if (c == '/' || c == '\\') {
      m_state = State::FileSlash;
      return;
    }
    if (m_base != nullptr && m_base->scheme == "file") {
      m_url.host = m_base->host;
      m_url.path = m_base->path;
      m_url.query = m_base->query;
      if (c == '?') {
        start_query();
        return;
      }
      if (c == '#') {
        start_fragment();
        return;
      }
      if (c == END) return;
      m_url.query.reset();
      if (!starts_with_windows_drive_letter(rest_from_pointer())) {
        shorten_path();
      } else {
        m_url.path.clear();
      }
    }
    m_state = State::Path;
    --m_pointer;
  }

  void file_slash_state(int c) {
    if (c == '/' || c == '\\') {
      m_state = State::FileHost;
      return;
    }
    if (m_base != nullptr && m_base->scheme == "file") {
      m_url.host = m_base->host;
      if (!starts_with_windows_drive_letter(rest_from_pointer()) && !m_base->path.empty() &&
          is_normalized_windows_drive_letter(m_base->path[0])) {
        m_url.path.push_back(m_base->path[0]);
      }
    }
    m_state = State::Path;
    --m_pointer;
  }

  bool file_host_state(int c) {
    if (!(c == END || c == '/' || c == '\\' || c == '?' || c == '#')) {
      m_buffer.push_back(static_cast<char>(c));
      return true;
    }
    --m_pointer;
    if (is_windows_drive_letter(m_buffer)) {
      // "file://C:/" names a drive, not a host; the buffer becomes the first path segment.
      m_state = State::Path;
      return true;
    }
    if (m_buffer.empty()) {
      m_url.host.emplace();
      m_state = State::PathStart;
      return true;
    }
    if (!set_host_from_buffer()) return false;
    if (*m_url.host == "localhost") m_url.host->clear();
    m_state = State::PathStart;
    return true;
  }

  void path_start_state(int c) {
    if (m_special) {
      m_state = State::Path;
      if (c != '/' && c != '\\') --m_pointer;
    } else if (c == '?') {
      start_query();
    } else if (c == '#') {
      start_fragment();
    } else if (c != END) {
      m_state = State::Path;
      if (c != '/') --m_pointer;
    }
  }

  void path_state(int c) {
    if (!is_path_end(c)) {
      // "?" and "#" are in the path set, so only the slashes need naming as delimiters.
      append_encoded_run(m_buffer, c, EncodeSet::Path,
                         [this](unsigned char b) { return b == '/' || is_special_backslash(b); });
      return;
    }
    const bool slash = c == '/' || (m_special && c == '\\');
    if (is_double_dot_segment(m_buffer)) {
      shorten_path();
      if (!slash) m_url.path.emplace_back();
    } else if (is_single_dot_segment(m_buffer)) {
      if (!slash) m_url.path.emplace_back();
    } else {
      if (m_url.scheme == "file" && m_url.path.empty() && is_windows_drive_letter(m_buffer)) {
        m_buffer[1] = ':';
      }
      if (m_url.path.capacity() == 0) m_url.path.reserve(4);
      m_url.path.push_back(std::move(m_buffer));
    }
    m_buffer.clear();
    if (c == '?') start_query();
    if (c == '#') start_fragment();
  }

  void opaque_path_state(int c) {
    if (c == '?' || c == '#') {
      // Spaces before "?" or "#" would be stripped when the address is read back, so they are
      // dropped here; the serialisation then parses to itself.
      std::string& path = m_url.path[0];
      while (!path.empty() && path.back() == ' ') path.pop_back();
      if (c == '?') {
        start_query();
      } else {
        start_fragment();
      }
    } else if (c != END) {
      append_encoded_run(m_url.path[0], c, EncodeSet::C0Control,
                         [](unsigned char b) { return b == '?' || b == '#'; });
    }
  }

  void query_state(int c) {
    if (c == '#') {
      start_fragment();
    } else if (c != END) {
      append_encoded_run(*m_url.query, c, m_special ? EncodeSet::SpecialQuery : EncodeSet::Query,
                         [](unsigned char b) { return b == '#'; });
    }
  }

  void fragment_state(int c) {
    if (c != END) {
      append_encoded_run(*m_url.fragment, c, EncodeSet::Fragment, [](unsigned char) { return false; });
    }
  }

  const Url* m_base;
  std::string m_storage;
  std::string_view m_input;
  Url m_url;
  std::string m_buffer;
  std::ptrdiff_t m_pointer = 0;
  State m_state = State::SchemeStart;
  bool m_special = false;
  bool m_at_sign_seen = false;
  bool m_inside_brackets = false;
  bool m_password_token_seen = false;
  bool m_port_digits = false;
  uint32_t m_port_value = 0;
};

}  // namespace

std::optional<Url> url_parse(std::string_view input, const Url* base) {
  return Parser(input, base).run();
}

std::optional<Url> url_parse(std::string_view input, std::string_view base) {
  const auto parsed_base = url_parse(base, nullptr);
  if (!parsed_base) return std::nullopt;
  return url_parse(input, &*parsed_base);
}

}  // namespace knb
