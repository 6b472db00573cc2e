// Trimming of white space at both ends, as the shell's state files and probe answers are read.
#pragma once

#include <string_view>

namespace knb {

inline constexpr std::string_view WHITE_SPACE = " \t\n\r\f\v";

inline std::string_view trim_white_space(std::string_view text) {
  size_t first = text.find_first_not_of(WHITE_SPACE);
  if (first == std::string_view::npos) return {};
  size_t last = text.find_last_not_of(WHITE_SPACE);
  return text.substr(first, last - first + 1);
}

}  // namespace knb
