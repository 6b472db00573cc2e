// libFuzzer target: a second start's token comes from whichever process started it. Whatever it
// is, a token handed on to GTK and the compositor is printable ASCII of bounded length, and a user
// time is only read from digits after "_TIME".
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "activation_token.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  size_t half = size / 2;
  auto token = knb::gtk::pick_activation_token(text.substr(0, half), text.substr(half));
  if (token) {
    if (token->empty() || token->size() > 1024) __builtin_trap();
    for (char c : *token)
      if (c <= ' ' || c > '~') __builtin_trap();
    if (*token != text.substr(0, half) && *token != text.substr(half)) __builtin_trap();
  }
  if (auto time = knb::gtk::startup_id_time(text)) {
    if (*time == 0 || text.rfind("_TIME") == std::string_view::npos) __builtin_trap();
  }
  return 0;
}
