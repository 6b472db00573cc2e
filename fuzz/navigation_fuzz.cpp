// The main window's navigation decisions on arbitrary addresses. The web view loads the serialised
// form of the address that the hook judged, so the decision must not change when that form is
// parsed again; and an address that stays is one of the three kinds the window may show. What a
// page asks for may stay only when it is a portal page (never a shell page: only the shell sends
// the window there; never an about: page, which is cancelled without the opener), and neither a
// navigation nor a new-window request without a fresh user activation opens anything anywhere.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "fake/fake_shell.h"
#include "nav/addresses.h"
#include "nav/navigation.h"
#include "nav/new_window.h"
#include "nav/opener.h"
#include "url/url.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

void check_page_navigation(const knb::Url& url, knb::UserActivation activation) {
  knb::testing::FakeApp app;
  const bool allowed = knb::on_navigation(app, url, activation);
  check(allowed == knb::is_portal_url(url));
  if (allowed || knb::is_about_url(url)) check(app.calls.empty());
  // A refused address goes to the opener, which hands only web and mail addresses to the system.
  if (!allowed) check(app.opened.empty() || app.opened == std::vector<std::string>{url.href()});
  if (knb::is_shell_url(url)) check(!allowed && app.opened.empty());
  if (activation == knb::UserActivation::Spent) check(app.opened.empty());
}

void check_spent_new_window(const knb::Url& url) {
  knb::testing::FakeApp app;
  auto main = app.add_window("main");
  knb::on_new_window(app, url, knb::UserActivation::Spent);
  check(app.opened.empty() && app.windows.size() == 1 && main->navigations.empty());
  check(app.log.size() == 1 && app.log[0] == knb::external_refusal_line(url.href()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::optional<knb::Url> url = knb::url_parse(text);
  if (!url) return 0;
  const bool stays = knb::may_stay_in_main_window(*url);
  const std::optional<knb::Url> again = knb::url_parse(url->href());
  check(again.has_value());
  check(knb::may_stay_in_main_window(*again) == stays);
  if (stays && url->scheme == "https" && url->host != knb::shell_host()) {
    check(url->host == knb::PORTAL_HOST && !url->port.has_value());
  }
  check_page_navigation(*url, knb::UserActivation::Fresh);
  check_page_navigation(*url, knb::UserActivation::Spent);
  check_spent_new_window(*url);
  return 0;
}
