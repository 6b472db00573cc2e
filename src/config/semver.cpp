/*
 * Parses a version by cutting off build metadata at the first '+', then the pre-release at the
 * first '-' of what remains, then requiring exactly three dot-separated numbers. Each part is
 * checked by the helpers below. Comparison runs over major, minor, patch, then the pre-release
 * identifiers. Build metadata is parsed and printed but never compared.
 */
#include "config/semver.h"

#include <algorithm>
#include <charconv>

namespace knb {
namespace {

bool is_ident_char(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

bool all_digits(std::string_view s) {
  for (char c : s)
    if (c < '0' || c > '9') return false;
  // An empty string counts as not all digits, so "" never parses as a number.
  return !s.empty();
}

// <numeric identifier>: "0", or digits without a leading zero; must fit in 64 bits.
std::optional<uint64_t> parse_number(std::string_view s) {
  if (!all_digits(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
  uint64_t value = 0;
  // Values above 2^64-1, such as "18446744073709551616", make from_chars report out of range, so
  // the parse fails instead of wrapping.
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
  return value;
}

std::vector<std::string_view> split_dots(std::string_view s) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  // "1..2" splits into {"1", "", "2"}, a trailing dot leaves a trailing empty part, and no dot
  // gives the whole text; callers reject the empty parts.
  for (size_t dot = s.find('.'); dot != std::string_view::npos; dot = s.find('.', start)) {
    parts.push_back(s.substr(start, dot - start));
    start = dot + 1;
  }
  parts.push_back(s.substr(start));
  return parts;
}

// Dot-separated identifiers; `numeric_rule` forbids leading zeros in numeric ones (pre-release
// only: build metadata may have them).
std::optional<std::vector<std::string>> parse_identifiers(std::string_view s, bool numeric_rule) {
  std::vector<std::string> out;
  for (std::string_view part : split_dots(s)) {
    if (part.empty()) return std::nullopt;
    for (char c : part)
      if (!is_ident_char(c)) return std::nullopt;
    if (numeric_rule && all_digits(part) && part.size() > 1 && part[0] == '0') return std::nullopt;
    out.emplace_back(part);
  }
  return out;
}

std::string join_dots(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& p : parts) out += (out.empty() ? "" : ".") + p;
  return out;
}

// Rule 11.4: numeric identifiers compare as numbers and sort below alphanumeric ones; the rest
// compare in ASCII order. Numeric identifiers have no leading zeros, so the longer is larger.
std::strong_ordering compare_identifier(const std::string& a, const std::string& b) {
  const bool an = all_digits(a), bn = all_digits(b);
  if (an && bn) {
    // "10" against "9": the lengths differ (2 > 1), so "10" is greater without comparing any
    // characters.
    if (a.size() != b.size()) return a.size() <=> b.size();
    return a.compare(b) <=> 0;
  }
  // A numeric identifier is less than any alphanumeric one, so "1" < "alpha".
  if (an != bn) return an ? std::strong_ordering::less : std::strong_ordering::greater;
  return a.compare(b) <=> 0;
}

}  // namespace

std::optional<SemVer> semver_parse(std::string_view text) {
  std::string_view core = text, pre, build;
  bool has_pre = false, has_build = false;
  // '+' is split first, so a '-' inside build metadata ("1.0.0+a-b") is not taken for a
  // pre-release.
  if (size_t plus = core.find('+'); plus != std::string_view::npos) {
    build = core.substr(plus + 1);
    core = core.substr(0, plus);
    has_build = true;
  }
  // Only the first '-' splits: "1.0.0-a-b" gives the pre-release "a-b", which is valid because '-'
  // is an identifier character.
  if (size_t dash = core.find('-'); dash != std::string_view::npos) {
    pre = core.substr(dash + 1);
    core = core.substr(0, dash);
    has_pre = true;
  }
  const auto numbers = split_dots(core);
  if (numbers.size() != 3) return std::nullopt;
  SemVer v;
  uint64_t* fields[] = {&v.major, &v.minor, &v.patch};
  for (size_t i = 0; i < 3; ++i) {
    auto n = parse_number(numbers[i]);
    if (!n) return std::nullopt;
    *fields[i] = *n;
  }
  // "1.0.0-" gives an empty pre-release, which splits into one empty part and is refused.
  if (has_pre) {
    auto ids = parse_identifiers(pre, true);
    if (!ids) return std::nullopt;
    v.pre_release = std::move(*ids);
  }
  if (has_build) {
    auto ids = parse_identifiers(build, false);
    if (!ids) return std::nullopt;
    v.build = std::move(*ids);
  }
  return v;
}

std::strong_ordering semver_compare(const SemVer& a, const SemVer& b) {
  if (auto c = a.major <=> b.major; c != 0) return c;
  if (auto c = a.minor <=> b.minor; c != 0) return c;
  if (auto c = a.patch <=> b.patch; c != 0) return c;
  // Rule 11.3: a pre-release sorts below the release with the same numbers.
  if (a.pre_release.empty() != b.pre_release.empty())
    return a.pre_release.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  // Only the common prefix is compared; "alpha" against "alpha.1" ties there.
  const size_t n = std::min(a.pre_release.size(), b.pre_release.size());
  for (size_t i = 0; i < n; ++i)
    if (auto c = compare_identifier(a.pre_release[i], b.pre_release[i]); c != 0) return c;
  // Then the longer list wins: 1.0.0-alpha < 1.0.0-alpha.1. Two releases with equal numbers
  // compare equal here.
  return a.pre_release.size() <=> b.pre_release.size();
}

std::string SemVer::to_string() const {
  // The text is canonical, so parsing "1.0.0-rc.1+b" and printing it back yields the same string.
  std::string out = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  if (!pre_release.empty()) out += "-" + join_dots(pre_release);
  if (!build.empty()) out += "+" + join_dots(build);
  return out;
}

}  // namespace knb
