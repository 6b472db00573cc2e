// libFuzzer target: whatever a page manages to send through the relay must be read or refused,
// never crash, and a refusal must not depend on anything but the text and the key.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "relay_message.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  constexpr std::string_view KEY = "0123456789abcdef0123456789abcdef";
  auto read = knb::gtk::read_relay_message(text, KEY);
  if (read.ok()) {
    // Only a message that carried the key can be read.
    if (text.find(KEY) == std::string_view::npos && text.find("\\u") == std::string_view::npos) __builtin_trap();
  }
  return 0;
}
