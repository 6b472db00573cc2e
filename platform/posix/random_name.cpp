/*
 * Makes names of a prefix plus sixteen hexadecimal digits drawn from getrandom. is_random_name
 * accepts exactly the length and digit set that random_name produces.
 */
#include "random_name.h"

#include <sys/random.h>

#include <algorithm>

namespace knb::posix {
namespace {

constexpr std::string_view HEX_DIGITS = "0123456789abcdef";
constexpr size_t RANDOM_BYTES = 8;

}  // namespace

std::string random_name(std::string_view prefix) {
  unsigned char bytes[RANDOM_BYTES];
  // A short or failed read yields an empty name, which callers must treat as a failure.
  if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) return {};
  std::string name(prefix);
  for (unsigned char b : bytes) {
    // Each byte gives two digits, high nibble first: byte 167 gives "a" and then "7".
    name += HEX_DIGITS[b >> 4];
    name += HEX_DIGITS[b & 15];
  }
  return name;
}

bool is_random_name(std::string_view name, std::string_view prefix) {
  if (name.size() != prefix.size() + 2 * RANDOM_BYTES || !name.starts_with(prefix)) return false;
  std::string_view digits = name.substr(prefix.size());
  return std::all_of(digits.begin(), digits.end(),
                     [](char c) { return HEX_DIGITS.find(c) != std::string_view::npos; });
}

}  // namespace knb::posix
