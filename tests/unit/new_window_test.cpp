// New-window requests of the main window and the console windows they open: numbering, the
// console navigation filter, portal requests in the main window, everything else to the opener.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "fake/fake_shell.h"
#include "parsed_url.h"
#include "nav/addresses.h"
#include "nav/new_window.h"

namespace knb::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Requests that the user's input stands behind carry Fresh; Spent marks each later request of the
// same input, which the tests below expect to be refused.
constexpr UserActivation FRESH = UserActivation::Fresh;

// The console counter is shared process state, so each test sets it back to zero first; without
// that a test would see console-3 or console-4 left over from earlier tests instead of console-1.
class NewWindow : public ::testing::Test {
 protected:
  void SetUp() override { CONSOLE_WINDOW_COUNTER.store(0); }
  // The fake records what the code under test does: windows it builds, texts handed to the
  // external opener, log lines, and every call in order.
  FakeApp app;
};

// Each console request builds one window named after the next counter value, so the first request
// gets console-1 and the second console-2, whatever path or port they carry.
TEST_F(NewWindow, ConsoleAddressesOpenNumberedConsoleWindowsWithTheirSettings) {
  on_new_window(app, parsed(CONSOLE + "/servers"), FRESH);
  // Ports are not looked at for console addresses.
  on_new_window(app, parsed(CONSOLE + ":8443/x"), FRESH);
  auto first = app.window("console-1");
  auto second = app.window("console-2");
  ASSERT_TRUE(first && second);
  // The settings are checked on the first window only; both windows come from the same builder
  // path.
  const WebViewWindowBuilder& b = first->builder;
  EXPECT_EQ(b.url.href(), CONSOLE + "/servers");
  EXPECT_EQ(second->builder.url.href(), CONSOLE + ":8443/x");
  EXPECT_EQ(b.title, "KELU Nimbo — Console");
  ASSERT_TRUE(b.inner_size && b.min_inner_size);
  EXPECT_EQ(b.inner_size->width, 1100);
  EXPECT_EQ(b.inner_size->height, 720);
  EXPECT_EQ(b.min_inner_size->width, 800);
  EXPECT_EQ(b.min_inner_size->height, 520);
  // Only the navigation filter: no script, user agent or other hook of the shell's.
  EXPECT_TRUE(b.init_script.empty());
  EXPECT_TRUE(b.shell_script.empty());
  EXPECT_FALSE(b.user_agent);
  EXPECT_TRUE(b.on_navigation);
  // The only hook on a console window is the navigation filter; page-load, new-window and download
  // handlers stay unset.
  EXPECT_FALSE(b.on_page_load || b.on_new_window || b.on_download);
  // Frames and redirects included, so no refused page loads there even for a moment.
  EXPECT_EQ(b.navigation_scope, NavigationScope::EveryDocument);
  // The filter's answer does not depend on whether the user's input is fresh or spent, so both
  // states are tried against the same two targets.
  for (UserActivation activation : {UserActivation::Fresh, UserActivation::Spent}) {
    EXPECT_FALSE(b.on_navigation(parsed(PORTAL + "/nimbo"), activation));
    EXPECT_TRUE(b.on_navigation(parsed(CONSOLE + "/other"), activation));
  }
  // Console requests never reach the external opener and write nothing to the log.
  EXPECT_THAT(app.opened, IsEmpty());
  EXPECT_THAT(app.log, IsEmpty());
}

// The counter is taken before the build runs, so a failed build uses up its number: the failure
// names console-1, the next success is console-2, and the counter reads 2 although only one window
// exists.
TEST_F(NewWindow, AFailedBuildIsOneLineAndKeepsItsNumber) {
  app.fail_build = Error{"no display"};
  on_new_window(app, parsed(CONSOLE + "/a"), FRESH);
  EXPECT_THAT(app.log, ElementsAre("[nav] không dựng được cửa sổ console-1 cho " + CONSOLE + "/a: no display"));
  // A failed console build is not passed on to the opener or any other path.
  EXPECT_THAT(app.opened, IsEmpty()) << "nothing is opened elsewhere instead";
  app.fail_build.reset();
  on_new_window(app, parsed(CONSOLE + "/b"), FRESH);
  EXPECT_TRUE(app.window("console-2"));
  EXPECT_FALSE(app.window("console-1"));
  EXPECT_EQ(CONSOLE_WINDOW_COUNTER.load(), 2u);
}

// A portal request reuses the existing main window; it navigates first and focuses second, and no
// new window appears.
TEST_F(NewWindow, PortalAddressesLoadInTheMainWindowAndFocusIt) {
  auto main = app.add_window("main");
  on_new_window(app, parsed(PORTAL + "/billing?x=1"), FRESH);
  EXPECT_THAT(main->navigations, ElementsAre(PORTAL + "/billing?x=1"));
  EXPECT_THAT(app.calls, ElementsAre("navigate main " + PORTAL + "/billing?x=1", "focus main"));
  EXPECT_EQ(app.windows.size(), 1u) << "never a second window";
}

// Errors from navigating or focusing the main window are swallowed without a log line.
TEST_F(NewWindow, PortalRequestFailuresAreSilentAndNoMainWindowDoesNothing) {
  auto main = app.add_window("main");
  main->fail_navigate = Error{"gone"};
  main->fail_focus = Error{"gone"};
  on_new_window(app, parsed(PORTAL + "/a"), FRESH);
  EXPECT_THAT(app.log, IsEmpty());
  // A fresh fake with no windows: a portal request then finds no main window and makes no call at
  // all.
  FakeApp empty;
  on_new_window(empty, parsed(PORTAL + "/a"), FRESH);
  EXPECT_THAT(empty.calls, IsEmpty());
}

// A page can answer one click with any number of requests; only the first one the user's input
// stands behind acts. The rest open nothing anywhere and say so with the opener's line.
struct SpentCase {
  const char* name;
  std::string requested;
  std::string head;  // what the refusal line shows
};

// Parameterised over request targets; each case also gives the scheme head the refusal line must
// show.
class NewWindowSpent : public ::testing::TestWithParam<SpentCase> {};

TEST_P(NewWindowSpent, IsRefusedWithTheOpenersLineAndOpensNothing) {
  // This suite has no fixture, so the shared counter is reset here by hand.
  CONSOLE_WINDOW_COUNTER.store(0);
  FakeApp app;
  auto main = app.add_window("main");
  on_new_window(app, parsed(GetParam().requested), UserActivation::Spent);
  // Even console and portal addresses are refused through the opener's scheme line, with head
  // "https", once the activation is spent.
  EXPECT_THAT(app.log, ElementsAre("[nav] TỪ CHỐI mở ngoài: scheme không được phép (" + GetParam().head + ")"));
  EXPECT_THAT(app.opened, IsEmpty());
  EXPECT_EQ(app.windows.size(), 1u) << "no console window";
  EXPECT_THAT(main->navigations, IsEmpty());
  // One call in total, the log line: no navigation, no focus, no build.
  EXPECT_EQ(app.calls.size(), 1u) << "the line and nothing else, not even a focus";
  // The spent check comes before numbering, so the counter stays at zero.
  EXPECT_EQ(CONSOLE_WINDOW_COUNTER.load(), 0u) << "no number is used up";
}

// Case names become the test names through the last argument.
INSTANTIATE_TEST_SUITE_P(
    Cases, NewWindowSpent,
    ::testing::Values(SpentCase{"Console", CONSOLE + "/servers", "https"},
                      SpentCase{"Portal", PORTAL + "/billing", "https"},
                      SpentCase{"ForeignSite", "https://example.com/a", "https"},
                      SpentCase{"Mail", "mailto:a@example.com", "mailto"}),
    [](const auto& info) { return std::string(info.param.name); });

// One fresh request opens console-1; the nineteen spent requests for paths 2 to 20 each write one
// refusal line and open nothing.
TEST_F(NewWindow, OnlyTheFirstRequestOfAClickOpensAWindow) {
  on_new_window(app, parsed(CONSOLE + "/1"), FRESH);
  for (int i = 2; i <= 20; ++i) on_new_window(app, parsed(CONSOLE + "/" + std::to_string(i)), UserActivation::Spent);
  EXPECT_EQ(app.windows.size(), 1u);
  ASSERT_TRUE(app.window("console-1"));
  EXPECT_EQ(app.window("console-1")->builder.url.href(), CONSOLE + "/1");
  // 19 lines, one per request from 2 through 20.
  EXPECT_EQ(app.log.size(), 19u);
  // The next click is another activation.
  on_new_window(app, parsed(CONSOLE + "/21"), FRESH);
  // Spent requests took no number, so the next fresh request gets console-2.
  EXPECT_TRUE(app.window("console-2"));
}

struct ElsewhereCase {
  const char* name;
  std::string requested;
  // When true, the opener receives the parsed form of the text; when false, the opener's own
  // refusal writes a line instead.
  bool opened;  // false: the opener refuses it with its line
};

class NewWindowElsewhere : public ::testing::TestWithParam<ElsewhereCase> {};

// Every case ends with only the main window: no console window is built for these targets.
TEST_P(NewWindowElsewhere, GoesToTheExternalOpener) {
  FakeApp app;
  app.add_window("main");
  on_new_window(app, parsed(GetParam().requested), FRESH);
  EXPECT_EQ(app.windows.size(), 1u);
  if (GetParam().opened) {
    // The comparison is with the parser's serialisation of the request, the form passed on to the
    // opener here.
    EXPECT_THAT(app.opened, ElementsAre(parsed(GetParam().requested).href()));
  } else {
    EXPECT_THAT(app.opened, IsEmpty());
    EXPECT_EQ(app.log.size(), 1u);
  }
}

// Console matching ignores the port, but the portal with another port, either host over http, and
// a host that only starts with the console host all go elsewhere; about, data, blob and file texts
// reach the opener and are refused there.
INSTANTIATE_TEST_SUITE_P(
    Cases, NewWindowElsewhere,
    ::testing::Values(ElsewhereCase{"ForeignSite", "https://example.com/a", true},
                      ElsewhereCase{"ConsoleOverHttp", "http://" + std::string(CONSOLE_HOST) + "/a", true},
                      ElsewhereCase{"PortalOverHttp", "http://" + std::string(PORTAL_HOST) + "/a", true},
                      ElsewhereCase{"PortalOtherPort", PORTAL + ":8443/a", true},
                      ElsewhereCase{"ConsoleLookAlike", "https://" + std::string(CONSOLE_HOST) + ".evil.com/", true},
                      ElsewhereCase{"AboutBlank", "about:blank", false},
                      ElsewhereCase{"Data", "data:text/html,hi", false},
                      ElsewhereCase{"Blob", "blob:" + PORTAL + "/uuid", false},
                      ElsewhereCase{"File", "file:///etc/passwd", false}),
    [](const auto& info) { return std::string(info.param.name); });

struct FilterCase {
  const char* name;
  std::string target;
  bool allowed;
};

class ConsoleNavigation : public ::testing::TestWithParam<FilterCase> {};

// The console filter allows any port on the console host over https, plus about:blank; http,
// subdomains, the portal, the shell's own page and other schemes are refused.
TEST_P(ConsoleNavigation, ShowsOnlyConsoleAndAboutPages) {
  EXPECT_EQ(on_console_navigation(parsed(GetParam().target)), GetParam().allowed);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConsoleNavigation,
    ::testing::Values(FilterCase{"ConsolePage", CONSOLE + "/servers/1", true},
                      FilterCase{"ConsoleOtherPort", CONSOLE + ":9000/", true},
                      FilterCase{"AboutBlank", "about:blank", true},
                      FilterCase{"Portal", PORTAL + "/nimbo", false},
                      FilterCase{"ConsoleOverHttp", "http://" + std::string(CONSOLE_HOST) + "/", false},
                      FilterCase{"OtherHost", "https://example.com/", false},
                      FilterCase{"SubdomainOfConsole", "https://a." + std::string(CONSOLE_HOST) + "/", false},
                      FilterCase{"ShellPage", "knbshell://knbshell.localhost/offline.html", false},
                      FilterCase{"Mail", "mailto:a@b.c", false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace knb::testing
