// Page addresses and command names come from pages; the check in front of the dispatcher must
// hold for every one of them. The first two bytes pick a command and a window label, the rest is
// the page's address. The outcome is compared with the rule the tables are meant to give: the
// command is one of the seven, the window is "main", and the page is https on the portal host
// with its default port. The patterns' compilers get the raw input too.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "build_settings.h"
#include "config/context.h"
#include "platform/access_control.h"

namespace {

constexpr std::string_view COMMANDS[] = {
    "nmb_action", "nmb_open_link", "nmb_qr", "ruvo_badge", "ruvo_notify", "ruvo_open_pay", "ruvo_print",
    "Ruvo_Print", "plugin:opener|open_url", "plugin:event|listen", "", "ruvo_print "};
constexpr size_t PAGE_COMMAND_COUNT = 7;
constexpr std::string_view WINDOWS[] = {"main", "console-1", "Main", "", "main "};

const knb::ShellContext& context() {
  static const std::unique_ptr<knb::ShellContext> ctx = knb::build_context();
  return *ctx;
}

bool expected_allowed(size_t command, std::string_view window, const knb::Url& page) {
  return command < PAGE_COMMAND_COUNT && window == "main" && page.scheme == "https" && page.host &&
         *page.host == knb::settings::PORTAL_HOST && !page.port;
}

void check_command(const uint8_t* data, size_t size) {
  if (size < 2) return;
  const size_t command = data[0] % std::size(COMMANDS);
  const std::string_view window = WINDOWS[data[1] % std::size(WINDOWS)];
  const std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);
  const auto page = knb::url_parse(text);
  if (!page) return;
  const knb::LocalPages local{{"knbshell"}, std::string("knbshell://localhost")};
  const auto result = knb::access_control(context().acl, COMMANDS[command], window, window, *page, local);
  if (result.ok() != expected_allowed(command, window, *page)) std::abort();
  if (result.ok() && result->empty()) std::abort();
}

void check_patterns(std::string_view text) {
  if (auto glob = knb::label_pattern_compile(text)) {
    knb::label_pattern_match(text, *glob);
    // A glob without wildcards or sets is a plain label and matches itself.
    if (text.find_first_of("*?[") == std::string_view::npos && !knb::label_pattern_match(text, *glob))
      std::abort();
  }
  // An address pattern read from an address matches that address: its literal parts are kept
  // only where the URL parser leaves them as written.
  if (auto pattern = knb::url_pattern_compile(text))
    if (auto url = knb::url_parse(text); url && !knb::url_pattern_test(*url, *pattern)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  check_command(data, size);
  check_patterns(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
