// Semantic Versioning 2.0.0 (https://semver.org/): parsing and precedence. The updater compares a
// manifest's version with the running one, so precedence must follow the standard's rule 11
// exactly, pre-release identifiers included; build metadata never takes part in it.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace knb {

struct SemVer {
  uint64_t major = 0;
  uint64_t minor = 0;
  uint64_t patch = 0;
  std::vector<std::string> pre_release;  // dot-separated identifiers, in order
  std::vector<std::string> build;        // dot-separated identifiers, in order

  std::string to_string() const;
};

// The full grammar of the standard: no leading zeros in numbers, no empty identifiers, only
// [0-9A-Za-z-] in identifiers, no "v" prefix, no surrounding white space. Numbers that do not fit
// in 64 bits are refused rather than wrapped.
std::optional<SemVer> semver_parse(std::string_view text);

// Precedence: equal versions differ at most in build metadata.
std::strong_ordering semver_compare(const SemVer& a, const SemVer& b);

inline bool operator==(const SemVer& a, const SemVer& b) { return semver_compare(a, b) == 0; }
inline std::strong_ordering operator<=>(const SemVer& a, const SemVer& b) { return semver_compare(a, b); }

}  // namespace knb
