// Reading a page command's arguments (`command_argument`): by key and exact JSON type. A missing
// member or JSON null reads as absent; a member of another type, or a payload sent as raw bytes,
// is the argument error whose text names the key and the command.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/app_builder.h"

namespace knb {

struct ArgumentError {
  std::string message;
};

template <class T>
using Argument = std::variant<std::optional<T>, ArgumentError>;

Argument<std::string> command_argument_text(const Invocation& call, std::string_view key);
// Only a JSON integer within the signed 64-bit range: 2.0, 2.5 and 1e20 are argument errors.
Argument<int64_t> command_argument_i64(const Invocation& call, std::string_view key);

}  // namespace knb
