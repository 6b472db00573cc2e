// Building blocks of the URL parser shared by its source files; not part of the library's API.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace knb::url_detail {

// The percent-encode sets of the URL Standard, each a superset of the one before it (except the
// fragment set, which branches off the C0 control set).
enum class EncodeSet : uint8_t {
  C0Control,
  Fragment,
  Query,
  SpecialQuery,
  Path,
  Userinfo,
  Component,
};

namespace encode_table {

constexpr uint8_t bit(EncodeSet set) { return static_cast<uint8_t>(1u << static_cast<unsigned>(set)); }

constexpr bool in_set(unsigned c, EncodeSet set) {
  const bool c0 = c < 0x20 || c > 0x7E;
  const bool query = c0 || c == ' ' || c == '"' || c == '#' || c == '<' || c == '>';
  const bool path = query || c == '?' || c == '^' || c == '`' || c == '{' || c == '}';
  const bool userinfo = path || c == '/' || c == ':' || c == ';' || c == '=' || c == '@' ||
                        (c >= '[' && c <= '^') || c == '|';
  switch (set) {
    case EncodeSet::C0Control: return c0;
    case EncodeSet::Fragment:
      return c0 || c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
    case EncodeSet::Query: return query;
    case EncodeSet::SpecialQuery: return query || c == '\'';
    case EncodeSet::Path: return path;
    case EncodeSet::Userinfo: return userinfo;
    case EncodeSet::Component:
      return userinfo || (c >= '$' && c <= '&') || c == '+' || c == ',';
  }
  return true;
}

constexpr std::array<uint8_t, 256> build() {
  std::array<uint8_t, 256> table{};
  for (unsigned c = 0; c < 256; ++c) {
    for (unsigned s = 0; s <= static_cast<unsigned>(EncodeSet::Component); ++s) {
      if (in_set(c, static_cast<EncodeSet>(s))) table[c] |= bit(static_cast<EncodeSet>(s));
    }
  }
  return table;
}

// One bit per encode set for each byte, so the parser's inner loops test a byte with one load.
inline constexpr std::array<uint8_t, 256> TABLE = build();

}  // namespace encode_table

inline bool in_encode_set(unsigned char c, EncodeSet set) {
  return (encode_table::TABLE[c] & encode_table::bit(set)) != 0;
}

// Appends `c` to `out`, as "%XX" when it is in `set`. Non-ASCII bytes are always in every set, so
// feeding the UTF-8 bytes of a code point one at a time gives its UTF-8 percent-encoding.
void append_percent_encoded(std::string& out, unsigned char c, EncodeSet set);
void append_percent_encoded(std::string& out, std::string_view bytes, EncodeSet set);

// Percent-decoding of bytes: "%" and two hex digits become that byte; any other "%" stays.
std::string percent_decode(std::string_view bytes);

inline bool is_ascii_alpha(unsigned char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }
inline bool is_ascii_digit(unsigned char c) { return c >= '0' && c <= '9'; }
inline bool is_ascii_hex(unsigned char c) {
  return is_ascii_digit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f');
}
inline int hex_value(unsigned char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }
inline char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

bool is_valid_utf8(std::string_view bytes);

// The host parser. An opaque host (non-special schemes) is only checked and percent-encoded; a
// domain is decoded, run through IDNA and may turn out to be an IPv4 address.
enum class HostKind : uint8_t { Domain, Opaque };
std::optional<std::string> parse_host(std::string_view input, HostKind kind);

// "domain to ASCII" with beStrict false: UTS #46 ToASCII with the flags the URL Standard fixes,
// then the checks for an empty result and forbidden domain code points. `domain` is UTF-8.
std::optional<std::string> domain_to_ascii(std::string_view domain);

// UTS #46 ToASCII alone, by the IDNA library (only reached for non-ASCII or "xn--" labels).
std::optional<std::string> uts46_to_ascii(std::string_view domain);

using Ipv6Address = std::array<uint16_t, 8>;

// Whether the last label of an ASCII domain is a number, in which case it must be an IPv4 address.
bool ends_in_a_number(std::string_view domain);
std::optional<uint32_t> parse_ipv4(std::string_view input);
std::optional<Ipv6Address> parse_ipv6(std::string_view input);
std::string serialize_ipv4(uint32_t address);
std::string serialize_ipv6(const Ipv6Address& address);

}  // namespace knb::url_detail
