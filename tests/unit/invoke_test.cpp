/*
 * Checks how command arguments are read from an Invocation's payload. with_payload builds a call
 * named "ruvo_badge" around parsed JSON, and outcome folds each Argument result into one string,
 * so each table can pair a payload with its expected result. The tests cover integers held to the
 * signed 64-bit range, text taken only from JSON strings, payloads that are raw bytes or not
 * objects, and an error message that names both the key and the command.
 */
#include "platform/invoke.h"

#include <gtest/gtest.h>

namespace knb {
namespace {

using nlohmann::json;

// json::parse throws on malformed text, so every payload in the tables must be valid JSON. The
// command name set here is what ErrorNamesTheKeyAndTheCommand looks for.
Invocation with_payload(const std::string& json_text) {
  Invocation call;
  call.command = "ruvo_badge";
  call.payload.json = json::parse(json_text);
  return call;
}

// "absent", "error" or the value as text.
template <class T>
std::string outcome(const Argument<T>& argument) {
  // The error alternative is tested first, so std::get<0> below only runs when index 0, an
  // optional value, is active.
  if (std::holds_alternative<ArgumentError>(argument)) return "error";
  const auto& value = std::get<0>(argument);
  if (!value) return "absent";
  // if constexpr discards the string branch for integer T, where concatenating "text:" with an
  // integer would not compile.
  if constexpr (std::is_same_v<T, std::string>) return "text:" + *value;
  else return "int:" + std::to_string(*value);
}

TEST(CommandArgumentTest, IntegerOnlyWithinTheSigned64BitRange) {
  // Both bounds are probed: 9223372036854775807 is read, but one more is an error even though it
  // fits an unsigned 64-bit integer. Any number written with a fraction or exponent is an error,
  // even when its value is whole (2.0, 1e2, -0.0).
  const std::pair<const char*, const char*> cases[] = {
      {R"({})", "absent"},
      {R"({"count": null})", "absent"},
      {R"({"other": 5})", "absent"},
      {R"({"count": 0})", "int:0"},
      {R"({"count": -3})", "int:-3"},
      {R"({"count": 9223372036854775807})", "int:9223372036854775807"},
      {R"({"count": -9223372036854775808})", "int:-9223372036854775808"},
      {R"({"count": 9223372036854775808})", "error"},
      {R"({"count": 18446744073709551615})", "error"},
      {R"({"count": 18446744073709551616})", "error"},
      {R"({"count": -9223372036854775809})", "error"},
      {R"({"count": 2.0})", "error"},
      {R"({"count": 2.5})", "error"},
      {R"({"count": 1e20})", "error"},
      {R"({"count": 1e2})", "error"},
      {R"({"count": -0.0})", "error"},
      {R"({"count": "3"})", "error"},
      {R"({"count": true})", "error"},
      {R"({"count": [3]})", "error"},
      {R"({"count": {"n": 3}})", "error"},
  };
  for (const auto& [payload, expected] : cases) {
    EXPECT_EQ(outcome(command_argument_i64(with_payload(payload), "count")), expected) << payload;
  }
}

TEST(CommandArgumentTest, TextOnlyFromAJsonString) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({})", "absent"},
      {R"({"title": null})", "absent"},
      {R"({"title": ""})", "text:"},
      {R"({"title": "Hóa đơn"})", "text:Hóa đơn"},
      {R"({"title": "5"})", "text:5"},
      {R"({"title": 5})", "error"},
      {R"({"title": false})", "error"},
      {R"({"title": ["a"]})", "error"},
      {R"({"title": {}})", "error"},
      {R"({"Title": 5})", "absent"},  // keys match byte for byte; other members are ignored
  };
  for (const auto& [payload, expected] : cases) {
    EXPECT_EQ(outcome(command_argument_text(with_payload(payload), "title")), expected) << payload;
  }
}

TEST(CommandArgumentTest, NoKeyCanBeReadFromRawBytesOrANonObjectPayload) {
  Invocation raw;
  raw.command = "nmb_qr";
  raw.payload.raw_bytes = std::string("code");
  EXPECT_EQ(outcome(command_argument_text(raw, "code")), "error");
  // Each of these parses but is not an object, and each gives an error rather than absent.
  for (const char* payload : {"null", "[]", "\"code\"", "5"}) {
    EXPECT_EQ(outcome(command_argument_text(with_payload(payload), "code")), "error") << payload;
  }
}

TEST(CommandArgumentTest, ErrorNamesTheKeyAndTheCommand) {
  Invocation call = with_payload(R"({"count": 2.5})");
  auto argument = command_argument_i64(call, "count");
  ASSERT_TRUE(std::holds_alternative<ArgumentError>(argument));
  const std::string& message = std::get<ArgumentError>(argument).message;
  EXPECT_NE(message.find("count"), std::string::npos) << message;
  EXPECT_NE(message.find("ruvo_badge"), std::string::npos) << message;
}

}  // namespace
}  // namespace knb
