// Deep links on arbitrary text, as given and behind "kelu://". Invariant: whatever the link, every
// address the main window is sent to is an https address on PORTAL_HOST with no port and no
// user-info, whose path lies under the routes' "/nimbo" or an allowed return prefix; a link is
// either opened, refused with the one line, or ignored, and nothing else is written.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "deeplink/deep_link.h"
#include "fake/fake_shell.h"
#include "nav/addresses.h"
#include "policy/return_path.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

bool under_allowed_area(const std::string& pathname) {
  for (std::string_view prefix : knb::ALLOWED_RETURN_PREFIXES)
    if (pathname == prefix || pathname.starts_with(std::string(prefix) + "/")) return true;
  return false;
}

void check_target(const std::string& href) {
  std::optional<knb::Url> target = knb::url_parse(href);
  check(target.has_value());
  check(target->scheme == "https");
  check(target->host == knb::PORTAL_HOST);
  check(!target->port && !target->has_credentials());
  check(under_allowed_area(target->pathname()));
  for (const std::string& segment : target->path) check(segment != ".." && segment != ".");
}

void handle(const std::string& text) {
  knb::testing::FakeApp app;
  auto main = app.add_window("main");
  knb::handle_deep_link_args(app, {text});
  check(main->navigations.size() <= 1);
  for (const std::string& href : main->navigations) check_target(href);
  for (const std::string& line : app.log) check(line == knb::DEEP_LINK_REFUSED_LINE);
  check(main->navigations.size() + app.log.size() <= 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  handle(text);
  handle("kelu://" + text);
  handle("kelu://open?to=" + text);
  return 0;
}
