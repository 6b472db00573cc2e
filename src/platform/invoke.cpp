#include "platform/invoke.h"

#include <limits>

namespace knb {
namespace {

using nlohmann::json;

ArgumentError argument_error(const Invocation& call, std::string_view key, std::string_view wanted) {
  return ArgumentError{"invalid argument `" + std::string(key) + "` of command `" + call.command +
                       "`: expected " + std::string(wanted)};
}

// The member under `key`, nullptr when it is missing or JSON null; an error when the payload is
// not a JSON object at all (raw bytes, or any other JSON value), since no key can be read from it.
Argument<const json*> find_member(const Invocation& call, std::string_view key, std::string_view wanted) {
  const CommandPayload& payload = call.payload;
  if (payload.raw_bytes || !payload.json.is_object()) return argument_error(call, key, wanted);
  auto it = payload.json.find(key);
  if (it == payload.json.end() || it->is_null()) return std::optional<const json*>(std::nullopt);
  return std::optional<const json*>(&*it);
}

}  // namespace

Argument<std::string> command_argument_text(const Invocation& call, std::string_view key) {
  constexpr std::string_view WANTED = "a string";
  auto found = find_member(call, key, WANTED);
  if (auto* error = std::get_if<ArgumentError>(&found)) return *error;
  const std::optional<const json*>& member = std::get<0>(found);
  if (!member) return std::optional<std::string>();
  if (!(*member)->is_string()) return argument_error(call, key, WANTED);
  return std::optional<std::string>((*member)->get<std::string>());
}

Argument<int64_t> command_argument_i64(const Invocation& call, std::string_view key) {
  constexpr std::string_view WANTED = "an integer within the signed 64-bit range";
  auto found = find_member(call, key, WANTED);
  if (auto* error = std::get_if<ArgumentError>(&found)) return *error;
  const std::optional<const json*>& member = std::get<0>(found);
  if (!member) return std::optional<int64_t>();
  const json& value = **member;
  // The JSON reader keeps a number written with a fraction or an exponent (2.0, 1e2) as a float,
  // and an integer beyond the unsigned 64-bit range as a float too: both are refused here.
  if (value.is_number_integer() && !value.is_number_unsigned()) {
    return std::optional<int64_t>(value.get<int64_t>());
  }
  if (value.is_number_unsigned() && value.get<uint64_t>() <= uint64_t(std::numeric_limits<int64_t>::max())) {
    return std::optional<int64_t>(static_cast<int64_t>(value.get<uint64_t>()));
  }
  return argument_error(call, key, WANTED);
}

}  // namespace knb
