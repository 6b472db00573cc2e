// Percent-encoding and decoding (URL Standard, "Percent-encoded bytes"), the UTF-8 decoder of the
// Encoding Standard, and the byte decoding of application/x-www-form-urlencoded.
#include <array>

#include "url/url.h"
#include "url/url_internal.h"

namespace knb::url_detail {
namespace {

constexpr char HEX_UPPER[] = "0123456789ABCDEF";

}  // namespace

void append_percent_encoded(std::string& out, unsigned char c, EncodeSet set) {
  if (!in_encode_set(c, set)) {
    out.push_back(static_cast<char>(c));
    return;
  }
  const char escaped[3] = {'%', HEX_UPPER[c >> 4], HEX_UPPER[c & 0xF]};
  out.append(escaped, 3);
}

void append_percent_encoded(std::string& out, std::string_view bytes, EncodeSet set) {
  size_t plain_start = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (!in_encode_set(c, set)) continue;
    out.append(bytes.substr(plain_start, i - plain_start));
    append_percent_encoded(out, c, set);
    plain_start = i + 1;
  }
  out.append(bytes.substr(plain_start));
}

std::string percent_decode(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size(); ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c == '%' && i + 2 < bytes.size() && is_ascii_hex(static_cast<unsigned char>(bytes[i + 1])) &&
        is_ascii_hex(static_cast<unsigned char>(bytes[i + 2]))) {
      out.push_back(static_cast<char>(hex_value(static_cast<unsigned char>(bytes[i + 1])) * 16 +
                                      hex_value(static_cast<unsigned char>(bytes[i + 2]))));
      i += 2;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

namespace {

// Length of the valid UTF-8 sequence starting at `i`, or 0 when the bytes there are not one. The
// bounds on the second byte exclude overlong forms, surrogates and values above U+10FFFF.
size_t utf8_sequence_length(std::string_view s, size_t i, size_t* maximal_invalid) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  *maximal_invalid = 1;
  if (b0 < 0x80) return 1;
  size_t need = 0;
  unsigned char lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  for (size_t k = 1; k <= need; ++k) {
    if (i + k >= s.size()) return 0;
    const auto b = static_cast<unsigned char>(s[i + k]);
    if (b < lo || b > hi) return 0;
    lo = 0x80;
    hi = 0xBF;
    *maximal_invalid = k + 1;
  }
  return need + 1;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  size_t i = 0;
  while (i < bytes.size()) {
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    size_t invalid = 0;
    const size_t n = utf8_sequence_length(bytes, i, &invalid);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

}  // namespace knb::url_detail

namespace knb {

std::string percent_decode_bytes(std::string_view bytes) { return url_detail::percent_decode(bytes); }

std::string utf8_decode_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  size_t i = 0;
  while (i < bytes.size()) {
    size_t invalid = 0;
    const size_t n = url_detail::utf8_sequence_length(bytes, i, &invalid);
    if (n > 0) {
      out.append(bytes.substr(i, n));
      i += n;
    } else {
      // One U+FFFD per maximal subpart: the lead byte and the continuation bytes that were still
      // acceptable when the sequence broke off.
      out.append("\xEF\xBF\xBD");
      i += invalid;
    }
  }
  return out;
}

std::string form_urlencoded_decode(std::string_view bytes) {
  std::string plus_replaced(bytes);
  for (char& c : plus_replaced) {
    if (c == '+') c = ' ';
  }
  return utf8_decode_lossy(url_detail::percent_decode(plus_replaced));
}

}  // namespace knb
