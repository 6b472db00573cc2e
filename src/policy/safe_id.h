// The identifier test for path segments of a deep link that become part of a portal path.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace knb {

inline constexpr size_t SAFE_ID_MAX = 64;  // bytes

// 1 to SAFE_ID_MAX bytes, each an ASCII letter, an ASCII digit, "-" or "_".
bool is_safe_id(std::string_view text);

// True when every element passes is_safe_id; the empty list passes.
bool are_safe_ids(std::span<const std::string> texts);
bool are_safe_ids(std::span<const std::string_view> texts);

}  // namespace knb
