// The messages of the page-command relay, as the native side reads them. Kept free of GTK so that
// the checks on what a page sends are tested and fuzzed on their own.
//
// A message is the JSON text {"key": <invocation key>, "world": "page" | "shell",
// "page": <the sending document's address>, "request": <request text>}, where the
// request text is {"id": n, "cmd": <name>, "args": <JSON value>} or, for bytes,
// {"id": n, "cmd": <name>, "raw": [<byte>...]}; or it is
// {"key": <invocation key>, "intent": {"url": <address>, "form": <bool>}}, the top document's
// report that a link or form of its own is about to navigate it.
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "platform/app_builder.h"
#include "platform/result.h"

namespace knb::gtk {

struct RelayRequest {
  std::string page;  // the address of the document that sent the command
  // Who sent it: the relay marks what it forwards from the page's world, and the shell's own
  // scripts in its world send as the shell. Without a mark the page's world is assumed.
  ScriptWorld world = ScriptWorld::Page;
  std::string command;
  CommandPayload payload;
};

// A navigation that the top document itself starts (a followed link, a submitted form).
struct NavigationIntent {
  std::string url;
  bool form = false;  // a form's address: its query is made from the form's fields
};

using RelayMessage = std::variant<RelayRequest, NavigationIntent>;

// A fresh random key for this process: 32 hexadecimal digits from the system's random source.
std::string new_invocation_key();

// Reads one message. Refused (an error) when it is not of the form above or does not carry
// `key`: only the window shell's own relay script knows the key.
Result<RelayMessage> read_relay_message(std::string_view text, std::string_view key);

// Compares two texts in time that depends only on their lengths, so a page cannot find the key
// by timing refusals.
bool same_key(std::string_view a, std::string_view b);

}  // namespace knb::gtk
