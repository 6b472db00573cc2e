/*
 * Reads the JSON text a page's relay script sends. A message without the matching invocation key
 * is refused. With the key, it is read either as a navigation intent or as a command request,
 * whose own JSON sits as a string inside the message and names the command and its arguments or
 * raw bytes. Also makes the random invocation key and compares keys.
 */
#include "relay_message.h"

#include <cstdio>
#include <random>

#include <nlohmann/json.hpp>

namespace knb::gtk {

namespace {

using nlohmann::json;

Error malformed() { return Error{"malformed page command"}; }

std::optional<std::string> read_raw_bytes(const json& raw) {
  if (!raw.is_array()) return std::nullopt;
  std::string bytes;
  bytes.reserve(raw.size());
  for (const auto& b : raw) {
    // Each element must be an unsigned integer from 0 to 255; a negative number, a fraction or 256
    // fails the whole payload.
    if (!b.is_number_unsigned() || b.get<uint64_t>() > 255) return std::nullopt;
    bytes.push_back(static_cast<char>(b.get<uint64_t>()));
  }
  return bytes;
}

}  // namespace

std::string new_invocation_key() {
  std::random_device source;  // getrandom(2) on Linux
  std::string key;
  for (int i = 0; i < 4; ++i) {
    char part[9];
    // Four 32-bit values, each written as eight zero-padded hex digits, give a 32-character key.
    std::snprintf(part, sizeof part, "%08x", static_cast<unsigned>(source()));
    key += part;
  }
  return key;
}

bool same_key(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  // Differences are ORed over every byte instead of stopping at the first one, so the time taken
  // does not depend on where the keys differ.
  for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

namespace {

Result<RelayMessage> read_intent(const json& intent) {
  if (!intent.is_object()) return malformed();
  auto url = intent.find("url");
  if (url == intent.end() || !url->is_string()) return malformed();
  auto form = intent.find("form");
  return RelayMessage(NavigationIntent{url->get<std::string>(), form != intent.end() && *form == true});
}

}  // namespace

Result<RelayMessage> read_relay_message(std::string_view text, std::string_view key) {
  // With exceptions off, bad text gives a discarded value, which is not an object and so is
  // refused as malformed.
  json message = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!message.is_object()) return malformed();
  auto k = message.find("key");
  if (k == message.end() || !k->is_string() || !same_key(k->get_ref<const std::string&>(), key))
    return Error{"page command without the invocation key"};
  // An intent key takes precedence: `page` and `request` are not looked at then.
  if (auto intent = message.find("intent"); intent != message.end()) return read_intent(*intent);
  auto page = message.find("page");
  if (page == message.end() || !page->is_string()) return malformed();
  auto r = message.find("request");
  if (r == message.end() || !r->is_string()) return malformed();
  json request = json::parse(r->get_ref<const std::string&>(), nullptr, false);
  if (!request.is_object()) return malformed();
  auto cmd = request.find("cmd");
  if (cmd == request.end() || !cmd->is_string()) return malformed();

  RelayRequest out;
  out.page = page->get<std::string>();
  // Any `world` other than the string "shell" leaves the request's default world.
  if (auto world = message.find("world"); world != message.end() && *world == "shell") out.world = ScriptWorld::Shell;
  out.command = cmd->get<std::string>();
  // `raw` wins over `args`; with neither present, the payload keeps its default.
  if (auto raw = request.find("raw"); raw != request.end()) {
    auto bytes = read_raw_bytes(*raw);
    if (!bytes) return malformed();
    out.payload.json = nullptr;
    out.payload.raw_bytes = std::move(*bytes);
  } else if (auto args = request.find("args"); args != request.end()) {
    out.payload.json = *args;
  }
  return RelayMessage(std::move(out));
}

}  // namespace knb::gtk
