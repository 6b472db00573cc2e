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

class NewWindow : public ::testing::Test {
 protected:
  void SetUp() override { CONSOLE_WINDOW_COUNTER.store(0); }
  FakeApp app;
};

TEST_F(NewWindow, ConsoleAddressesOpenNumberedConsoleWindowsWithTheirSettings) {
  on_new_window(app, parsed(CONSOLE + "/servers"));
  // Ports are not looked at for console addresses.
  on_new_window(app, parsed(CONSOLE + ":8443/x"));
  auto first = app.window("console-1");
  auto second = app.window("console-2");
  ASSERT_TRUE(first && second);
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
  EXPECT_FALSE(b.on_page_load || b.on_new_window || b.on_download);
  EXPECT_FALSE(b.on_navigation(parsed(PORTAL + "/nimbo")));
  EXPECT_TRUE(b.on_navigation(parsed(CONSOLE + "/other")));
  EXPECT_THAT(app.opened, IsEmpty());
  EXPECT_THAT(app.log, IsEmpty());
}

TEST_F(NewWindow, AFailedBuildIsOneLineAndKeepsItsNumber) {
  app.fail_build = Error{"no display"};
  on_new_window(app, parsed(CONSOLE + "/a"));
  EXPECT_THAT(app.log, ElementsAre("[nav] không dựng được cửa sổ console-1 cho " + CONSOLE + "/a: no display"));
  EXPECT_THAT(app.opened, IsEmpty()) << "nothing is opened elsewhere instead";
  app.fail_build.reset();
  on_new_window(app, parsed(CONSOLE + "/b"));
  EXPECT_TRUE(app.window("console-2"));
  EXPECT_FALSE(app.window("console-1"));
  EXPECT_EQ(CONSOLE_WINDOW_COUNTER.load(), 2u);
}

TEST_F(NewWindow, PortalAddressesLoadInTheMainWindowAndFocusIt) {
  auto main = app.add_window("main");
  on_new_window(app, parsed(PORTAL + "/billing?x=1"));
  EXPECT_THAT(main->navigations, ElementsAre(PORTAL + "/billing?x=1"));
  EXPECT_THAT(app.calls, ElementsAre("navigate main " + PORTAL + "/billing?x=1", "focus main"));
  EXPECT_EQ(app.windows.size(), 1u) << "never a second window";
}

TEST_F(NewWindow, PortalRequestFailuresAreSilentAndNoMainWindowDoesNothing) {
  auto main = app.add_window("main");
  main->fail_navigate = Error{"gone"};
  main->fail_focus = Error{"gone"};
  on_new_window(app, parsed(PORTAL + "/a"));
  EXPECT_THAT(app.log, IsEmpty());
  FakeApp empty;
  on_new_window(empty, parsed(PORTAL + "/a"));
  EXPECT_THAT(empty.calls, IsEmpty());
}

struct ElsewhereCase {
  const char* name;
  std::string requested;
  bool opened;  // false: the opener refuses it with its line
};

class NewWindowElsewhere : public ::testing::TestWithParam<ElsewhereCase> {};

TEST_P(NewWindowElsewhere, GoesToTheExternalOpener) {
  FakeApp app;
  app.add_window("main");
  on_new_window(app, parsed(GetParam().requested));
  EXPECT_EQ(app.windows.size(), 1u);
  if (GetParam().opened) {
    EXPECT_THAT(app.opened, ElementsAre(parsed(GetParam().requested).href()));
  } else {
    EXPECT_THAT(app.opened, IsEmpty());
    EXPECT_EQ(app.log.size(), 1u);
  }
}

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
