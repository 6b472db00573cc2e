// The host parser of the URL Standard ("Host parsing"): IPv6 in brackets, opaque hosts of
// non-special schemes, and domains, which go through IDNA and may end up as IPv4 addresses.
#include "url/url.h"
#include "url/url_internal.h"

namespace knb::url_detail {
namespace {

bool is_forbidden_host_code_point(unsigned char c) {
  switch (c) {
    case 0x00: case '\t': case '\n': case '\r': case ' ': case '#': case '/': case ':':
    case '<': case '>': case '?': case '@': case '[': case '\\': case ']': case '^': case '|':
      return true;
    default:
      return false;
  }
}

bool is_forbidden_domain_code_point(unsigned char c) {
  return is_forbidden_host_code_point(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

std::optional<std::string> parse_opaque_host(std::string_view input) {
  for (char c : input) {
    if (is_forbidden_host_code_point(static_cast<unsigned char>(c))) return std::nullopt;
  }
  std::string out;
  out.reserve(input.size());
  append_percent_encoded(out, input, EncodeSet::C0Control);
  return out;
}

// A label that starts with "xn--" must be checked by IDNA even when the domain is all ASCII.
bool has_punycode_label(std::string_view domain) {
  size_t start = 0;
  while (start <= domain.size()) {
    const size_t dot = domain.find('.', start);
    const std::string_view label =
        domain.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (label.size() >= 4 && ascii_lower(label[0]) == 'x' && ascii_lower(label[1]) == 'n' &&
        label[2] == '-' && label[3] == '-') {
      return true;
    }
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return false;
}

bool is_ascii(std::string_view s) {
  for (char c : s) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

enum class FastPath : uint8_t { Done, Failed, NeedsIdna };

// A host of plain ASCII without "%" and without an "xn--" label is, by UTS #46 with the
// Standard's flags, only lower-cased; this does that and the forbidden code point check in one
// pass. Anything else goes the full way (percent-decoding, UTF-8, IDNA).
FastPath plain_ascii_domain(std::string_view input, std::string& out) {
  out.resize(input.size());
  bool label_start = true;
  bool forbidden = false;
  for (size_t i = 0; i < input.size(); ++i) {
    const auto c = static_cast<unsigned char>(input[i]);
    if (c >= 0x80 || c == '%') return FastPath::NeedsIdna;
    if (label_start && (c | 0x20) == 'x' && has_punycode_label(input.substr(i, 4))) {
      return FastPath::NeedsIdna;
    }
    // Not final yet: a combining mark later on can join "<" into "≮" under normalisation.
    forbidden = forbidden || is_forbidden_domain_code_point(c);
    out[i] = ascii_lower(static_cast<char>(c));
    label_start = c == '.';
  }
  return forbidden ? FastPath::Failed : FastPath::Done;
}

}  // namespace

std::optional<std::string> domain_to_ascii(std::string_view domain) {
  std::optional<std::string> result;
  if (is_ascii(domain) && !has_punycode_label(domain)) {
    // For ASCII input without punycode labels, UTS #46 with these flags only lower-cases.
    result.emplace(domain);
    for (char& c : *result) c = ascii_lower(c);
  } else {
    result = uts46_to_ascii(domain);
  }
  if (!result || result->empty()) return std::nullopt;
  for (char c : *result) {
    // Checked after IDNA, because mapping can produce these from harmless-looking input
    // (full-width forms), and a host that carries one could be read differently elsewhere.
    if (is_forbidden_domain_code_point(static_cast<unsigned char>(c))) return std::nullopt;
  }
  return result;
}

std::optional<std::string> parse_host(std::string_view input, HostKind kind) {
  if (!input.empty() && input.front() == '[') {
    if (input.size() < 2 || input.back() != ']') return std::nullopt;
    const auto address = parse_ipv6(input.substr(1, input.size() - 2));
    if (!address) return std::nullopt;
    return "[" + serialize_ipv6(*address) + "]";
  }
  if (kind == HostKind::Opaque) return parse_opaque_host(input);
  // The domain is compared only after percent-decoding and IDNA, so an escaped or full-width
  // spelling of a host ends up as the same bytes as the plain one.
  std::optional<std::string> ascii{std::in_place};
  const FastPath fast = plain_ascii_domain(input, *ascii);
  if (fast == FastPath::Failed) return std::nullopt;
  if (fast == FastPath::NeedsIdna) {
    std::string decoded = percent_decode(input);
    if (!is_valid_utf8(decoded)) decoded = utf8_decode_lossy(decoded);
    ascii = domain_to_ascii(decoded);
    if (!ascii) return std::nullopt;
  }
  if (ends_in_a_number(*ascii)) {
    const auto ipv4 = parse_ipv4(*ascii);
    if (!ipv4) return std::nullopt;
    return serialize_ipv4(*ipv4);
  }
  return ascii;
}

}  // namespace knb::url_detail
