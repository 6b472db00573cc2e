// Page commands with arbitrary payloads, as a hostile portal page could send them. Input: one byte
// picks the command, one byte the calling web view's address, the rest is the payload (JSON text,
// or raw bytes when it does not parse). Invariants: a known command is answered exactly once and
// an unknown one never; a malformed argument reaches no platform operation; nmb_qr answers a
// picture that starts with "<svg" or the empty text; only https payment hosts, the link page and
// the support address are ever handed to the system; the badge stays within 1..9999 or is cleared.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "bridge/commands.h"
#include "bridge/device_link.h"
#include "bridge/dispatch.h"
#include "fake/fake_shell.h"
#include "platform/app_builder.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

// Every address the command handed to the system's default handler.
void check_opened(const std::string& url) {
  if (url == knb::support_mailto() || url.starts_with(knb::link_url(""))) return;
  const std::optional<knb::Url> parsed = knb::url_parse(url);
  check(parsed && parsed->scheme == "https" && parsed->host);
  check(std::find(knb::PAYMENT_HOSTS.begin(), knb::PAYMENT_HOSTS.end(), *parsed->host) != knb::PAYMENT_HOSTS.end());
}

constexpr const char* COMMANDS[] = {"nmb_qr", "ruvo_notify", "nmb_action", "ruvo_badge",
                                    "ruvo_open_pay", "ruvo_print", "nmb_open_link", "Ruvo_print"};

// On the portal, moved off it, or unreadable.
knb::Result<knb::Url> caller_address(uint8_t pick) {
  if (pick % 3 == 2) return knb::Error{"gone"};
  const std::string place =
      pick % 3 == 0 ? "https://" + std::string(knb::settings::PORTAL_HOST) + "/nimbo" : "https://evil.example/";
  std::optional<knb::Url> url = knb::url_parse(place);
  check(url.has_value());
  return *url;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  knb::testing::FakeApp app;
  auto main = app.add_window("main");
  main->current_url = caller_address(data[1]);
  knb::Invocation call;
  call.command = COMMANDS[data[0] % 8];
  call.caller = main;
  call.world = (data[1] / 3) % 2 ? knb::ScriptWorld::Shell : knb::ScriptWorld::Page;
  const std::string payload(reinterpret_cast<const char*>(data + 2), size - 2);
  nlohmann::json parsed = nlohmann::json::parse(payload, nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded()) call.payload.raw_bytes = payload;
  else call.payload.json = std::move(parsed);

  int answers = 0;
  knb::InvokeReply reply;
  call.resolve = [&](knb::InvokeReply r) {
    ++answers;
    reply = std::move(r);
  };
  const bool handled = knb::dispatch_page_command(app, call);
  check(handled == (data[0] % 8 != 7));
  check(answers == (handled ? 1 : 0));
  for (const std::string& url : app.opened) check_opened(url);
  if (main->badge) check(*main->badge >= 1 && *main->badge <= knb::BADGE_MAX);
  if (!handled) return 0;
  // The frame's commands never act for the page's world, whatever the arguments.
  if (call.world == knb::ScriptWorld::Page && call.command.starts_with("nmb_")) check(reply.error && app.calls.empty());
  if (reply.error) {
    check(app.calls.empty());
  } else if (call.command == "nmb_qr") {
    check(reply.value.is_string());
    const std::string text = reply.value.get<std::string>();
    check(text.empty() || text.starts_with("<svg"));
  } else {
    check(reply.value.is_null());
  }
  return 0;
}
