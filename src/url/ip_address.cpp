// IPv4 and IPv6 addresses of the URL Standard ("IPv4 parser", "IPv6 parser" and their
// serializers). IPv4 accepts every number form the web engine does: 1 to 4 parts, each decimal,
// octal (leading 0) or hexadecimal (0x), the last part filling the remaining bytes.
#include "url/url.h"
#include "url/url_internal.h"

namespace knb::url_detail {
namespace {

// Values above this are all equally out of range; clamping keeps long digit strings from
// overflowing while still failing them.
constexpr uint64_t IPV4_NUMBER_CLAMP = uint64_t{1} << 40;

// Reads one IPv4 part: a "0x"/"0X" prefix selects hexadecimal, any other leading "0" on two or
// more characters selects octal, so "010" is 8 and "08" fails on the digit check. A bare "0x"
// leaves no digits and yields 0; empty input fails.
std::optional<uint64_t> parse_ipv4_number(std::string_view input) {
  if (input.empty()) return std::nullopt;
  unsigned radix = 10;
  if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
    input.remove_prefix(2);
    radix = 16;
  } else if (input.size() >= 2 && input[0] == '0') {
    input.remove_prefix(1);
    radix = 8;
  }
  uint64_t value = 0;
  for (char ch : input) {
    const auto c = static_cast<unsigned char>(ch);
    unsigned digit = 0;
    if (radix == 16 && is_ascii_hex(c)) {
      digit = static_cast<unsigned>(hex_value(c));
    } else if (is_ascii_digit(c) && static_cast<unsigned>(c - '0') < radix) {
      digit = c - '0';
    } else {
      return std::nullopt;
    }
    value = value * radix + digit;
    // After clamping, the next step is at most 2^40 * 16 + 15, far inside uint64_t, so no digit
    // count can wrap the value.
    if (value > IPV4_NUMBER_CLAMP) value = IPV4_NUMBER_CLAMP;
  }
  return value;
}

// Splits on "." into at most `max_parts` + 1 views; returns the count found.
size_t split_dots(std::string_view input, std::string_view* parts, size_t max_parts) {
  size_t count = 0;
  size_t start = 0;
  for (;;) {
    const size_t dot = input.find('.', start);
    // Reached only when a fifth part follows the fourth; that part is not stored, and the count of
    // max_parts + 1 tells the caller there were too many.
    if (count == max_parts) return count + 1;
    parts[count++] = input.substr(start, dot == std::string_view::npos ? dot : dot - start);
    if (dot == std::string_view::npos) return count;
    start = dot + 1;
  }
}

}  // namespace

// One trailing dot is ignored, so "1.2.3." checks "3". The last label counts as a number when it
// is all decimal digits or parses as an IPv4 part, so "foo.0x" is true and "a.." (empty last
// label) is false.
bool ends_in_a_number(std::string_view domain) {
  if (!domain.empty() && domain.back() == '.') {
    domain.remove_suffix(1);
    // A lone "." was a single empty label: not a number.
    if (domain.empty()) return false;
  }
  const size_t dot = domain.rfind('.');
  const std::string_view last = dot == std::string_view::npos ? domain : domain.substr(dot + 1);
  if (last.empty()) return false;
  bool all_digits = true;
  for (char c : last) all_digits = all_digits && is_ascii_digit(static_cast<unsigned char>(c));
  if (all_digits) return true;
  return parse_ipv4_number(last).has_value();
}

// A single trailing dot is dropped before splitting; any other empty part, including empty input,
// fails in parse_ipv4_number.
std::optional<uint32_t> parse_ipv4(std::string_view input) {
  if (!input.empty() && input.back() == '.') input.remove_suffix(1);
  std::string_view parts[5];
  const size_t count = split_dots(input, parts, 4);
  if (count > 4) return std::nullopt;
  uint64_t numbers[4] = {};
  for (size_t i = 0; i < count; ++i) {
    const auto n = parse_ipv4_number(parts[i]);
    if (!n) return std::nullopt;
    numbers[i] = *n;
  }
  // Every part but the last is a single byte.
  for (size_t i = 0; i + 1 < count; ++i) {
    if (numbers[i] > 255) return std::nullopt;
  }
  const uint64_t last = numbers[count - 1];
  // The last part fills the bytes the others left: under 2^32 for one part, 2^24 for two, 2^16 for
  // three, 2^8 for four.
  if (last >= (uint64_t{1} << (8 * (5 - count)))) return std::nullopt;
  uint64_t address = last;
  // Earlier parts take the high bytes in order: "127.1" gives (127 << 24) + 1 = 0x7F000001.
  for (size_t i = 0; i + 1 < count; ++i) address += numbers[i] << (8 * (3 - i));
  return static_cast<uint32_t>(address);
}

std::string serialize_ipv4(uint32_t address) {
  std::string out;
  out.reserve(15);
  for (int shift = 24; shift >= 0; shift -= 8) {
    out += std::to_string((address >> shift) & 0xFF);
    if (shift > 0) out.push_back('.');
  }
  return out;
}

std::optional<Ipv6Address> parse_ipv6(std::string_view input) {
  Ipv6Address address{};
  size_t piece_index = 0;
  std::optional<size_t> compress;
  size_t p = 0;
  const size_t n = input.size();
  auto at = [&](size_t i) -> int { return i < n ? static_cast<unsigned char>(input[i]) : -1; };

  // A leading colon is only allowed as "::"; compress records the piece index where the zero run
  // goes.
  if (at(p) == ':') {
    if (at(p + 1) != ':') return std::nullopt;
    p += 2;
    compress = ++piece_index;
  }
  while (at(p) != -1) {
    if (piece_index == 8) return std::nullopt;
    // A colon at the start of a piece is the second colon of "::", since the one before it was
    // consumed after the previous piece; a second "::" fails.
    if (at(p) == ':') {
      if (compress) return std::nullopt;
      ++p;
      compress = ++piece_index;
      continue;
    }
    unsigned value = 0;
    size_t length = 0;
    while (length < 4 && at(p) != -1 && is_ascii_hex(static_cast<unsigned char>(at(p)))) {
      value = value * 16 + static_cast<unsigned>(hex_value(static_cast<unsigned char>(at(p))));
      ++p;
      ++length;
    }
    // The hex digits just read were the first decimal number of an embedded IPv4 address, so the
    // pointer rewinds over them; it needs two free pieces.
    if (at(p) == '.') {
      // An IPv4 address in the last 32 bits.
      if (length == 0) return std::nullopt;
      p -= length;
      if (piece_index > 6) return std::nullopt;
      int numbers_seen = 0;
      while (at(p) != -1) {
        int ipv4_piece = -1;
        if (numbers_seen > 0) {
          if (at(p) == '.' && numbers_seen < 4) {
            ++p;
          } else {
            return std::nullopt;
          }
        }
        if (at(p) == -1 || !is_ascii_digit(static_cast<unsigned char>(at(p)))) return std::nullopt;
        while (at(p) != -1 && is_ascii_digit(static_cast<unsigned char>(at(p)))) {
          const int number = at(p) - '0';
          if (ipv4_piece == -1) {
            ipv4_piece = number;
          } else if (ipv4_piece == 0) {
            return std::nullopt;
          } else {
            ipv4_piece = ipv4_piece * 10 + number;
          }
          if (ipv4_piece > 255) return std::nullopt;
          ++p;
        }
        address[piece_index] = static_cast<uint16_t>(address[piece_index] * 0x100 + ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece_index;
      }
      if (numbers_seen != 4) return std::nullopt;
      break;
    }
    if (at(p) == ':') {
      ++p;
      // A single trailing colon fails; a fifth hex digit or any other character fails in the next
      // branch.
      if (at(p) == -1) return std::nullopt;
    } else if (at(p) != -1) {
      return std::nullopt;
    }
    address[piece_index] = static_cast<uint16_t>(value);
    ++piece_index;
  }
  if (compress) {
    // Moves the pieces after "::" to the end. For "1::2", address is [1,2,0,…], compress 1,
    // piece_index 2; one swap puts 2 into piece 7.
    size_t swaps = piece_index - *compress;
    piece_index = 7;
    while (piece_index != 0 && swaps > 0) {
      std::swap(address[piece_index], address[*compress + swaps - 1]);
      --piece_index;
      --swaps;
    }
  } else if (piece_index != 8) {
    return std::nullopt;
  }
  return address;
}

std::string serialize_ipv6(const Ipv6Address& address) {
  // The first longest run of two or more zero pieces is written as "::".
  int compress = -1;
  // best starts at 1 so a lone zero piece is never compressed, and the strict ">" keeps the first
  // of equal runs.
  size_t best = 1;
  for (size_t i = 0; i < 8;) {
    size_t run = 0;
    while (i + run < 8 && address[i + run] == 0) ++run;
    if (run > best) {
      best = run;
      compress = static_cast<int>(i);
    }
    i += run == 0 ? 1 : run;
  }
  static constexpr char HEX[] = "0123456789abcdef";
  std::string out;
  out.reserve(39);
  for (int i = 0; i < 8; ++i) {
    if (i == compress) {
      // At index 0 both colons are written; elsewhere the piece before already wrote one. A run
      // reaching the end leaves the output ending in "::".
      out += i == 0 ? "::" : ":";
      i += static_cast<int>(best) - 1;
      continue;
    }
    const uint16_t piece = address[static_cast<size_t>(i)];
    bool started = false;
    for (int shift = 12; shift >= 0; shift -= 4) {
      const unsigned digit = (piece >> shift) & 0xF;
      // Leading zero digits are dropped, and shift 0 always writes the last digit, so a zero piece
      // is "0".
      if (digit != 0 || started || shift == 0) {
        out.push_back(HEX[digit]);
        started = true;
      }
    }
    if (i != 7) out.push_back(':');
  }
  return out;
}

}  // namespace knb::url_detail
