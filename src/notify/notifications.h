// Every message the native side shows the user is a system notification through this one function.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/window_shell.h"

namespace knb {

inline constexpr size_t NOTIFY_TITLE_MAX = 120;  // characters
inline constexpr size_t NOTIFY_BODY_MAX = 400;   // characters

// The first `n` characters (Unicode scalar values) of a UTF-8 text.
std::string truncate_chars(std::string_view text, size_t n);

// Shows the title and body as plain text, each cut at its first NUL and then to its limit.
void show_notification(App& app, std::string_view title, std::string_view body);

}  // namespace knb
