// The return path of a deep link: a portal-internal path named by outside input. These pure
// checks stand between that input and a navigation of the main window; a refusal is an empty
// result and the caller decides what to log.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace knb {

inline constexpr size_t RETURN_PATH_MAX = 512;  // bytes

// Percent-encodings of "/", "\", NUL and "." that survive one decoding when they were encoded
// twice; compared against a lower-cased copy of the path.
inline constexpr std::array<std::string_view, 4> FORBIDDEN_ENCODINGS = {"%2f", "%5c", "%00", "%2e"};

// The portal areas a return path may lead to.
inline constexpr std::array<std::string_view, 5> ALLOWED_RETURN_PREFIXES = {
    "/billing", "/vms", "/dashboard", "/nimbo", "/account"};

// Decodes each "%" followed by two hex digits once; every other byte ("+" included) is kept. The
// bytes are read as UTF-8, each ill-formed sequence becoming U+FFFD.
std::string percent_decode(std::string_view text);

// The text unchanged when it is an acceptable return path, otherwise nothing.
std::optional<std::string> validate_return_path(std::string_view text);

// Whether the path part (before the first "?" or "#") is one of ALLOWED_RETURN_PREFIXES or lies
// below one of them.
bool has_allowed_return_prefix(std::string_view path);

}  // namespace knb
