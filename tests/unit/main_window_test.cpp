// Building the main window: its settings, its hooks and the user agent read from ua.txt.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "fake/fake_shell.h"
#include "lib/init_script.h"
#include "lib/main_window.h"
#include "nav/addresses.h"
#include "nav/navigation.h"

namespace knb::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Key under which the fake's file maps hold ua.txt, inside the fake data folder; each UserAgent
// case puts the file here or leaves it out.
const std::filesystem::path UA_PATH = "/fake/appdata/net.kelu.nimbo/ua.txt";

// std::optional::value throws if the start address fails to parse, so every test that calls this
// depends on start_url() parsing.
Url start() { return url_parse(start_url()).value(); }

TEST(MainWindow, IsBuiltWithItsLabelAddressScriptTitleAndSizes) {
  FakeApp app;
  app.env = {{"COMPUTERNAME", "PC-1"}};
  Result<WebViewHandle> built = build_main_window(app, start());
  ASSERT_TRUE(built.ok());
  std::shared_ptr<FakeWebView> main = app.window("main");
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(built.value(), main);
  const WebViewWindowBuilder& b = main->builder;
  EXPECT_EQ(b.label, "main");
  EXPECT_EQ(b.url.href(), start_url());
  MainWindowScripts scripts = build_init_scripts(app);
  EXPECT_EQ(b.init_script, scripts.page);
  EXPECT_EQ(b.shell_script, scripts.shell);
  EXPECT_EQ(b.title, "KELU Nimbo");
  ASSERT_TRUE(b.inner_size && b.min_inner_size);
  EXPECT_EQ(b.inner_size->width, 1320);
  EXPECT_EQ(b.inner_size->height, 840);
  EXPECT_EQ(b.min_inner_size->width, 420);
  EXPECT_EQ(b.min_inner_size->height, 600);
  EXPECT_TRUE(b.on_navigation);
  EXPECT_TRUE(b.on_page_load);
  EXPECT_FALSE(b.user_agent);
}

TEST(MainWindow, TheWindowShellsErrorIsHandedBack) {
  FakeApp app;
  app.fail_build = Error{"no display"};
  Result<WebViewHandle> built = build_main_window(app, start());
  ASSERT_FALSE(built.ok());
  EXPECT_EQ(built.error().message, "no display");
  // The builder's error is passed through unchanged, and the empty log shows that
  // build_main_window writes no line of its own for it.
  EXPECT_THAT(app.log, IsEmpty());
}

TEST(MainWindow, ItsHooksAreThePolicyHooks) {
  // PORTAL_LOADED is process-wide, so it is set to false before the check and reset afterwards to
  // leave later tests unaffected.
  PORTAL_LOADED.store(false);
  FakeApp app;
  ASSERT_TRUE(build_main_window(app, start()).ok());
  std::shared_ptr<FakeWebView> main = app.window("main");
  const WebViewWindowBuilder& b = main->builder;

  // The builder's navigation hook applies the navigation policy: the start page stays even with a
  // spent activation, and a foreign address with a fresh press is refused and sent to the opener.
  EXPECT_TRUE(b.on_navigation(start(), UserActivation::Spent));
  EXPECT_FALSE(b.on_navigation(url_parse("https://example.org/").value(), UserActivation::Fresh));
  EXPECT_THAT(app.opened, ElementsAre("https://example.org/"));

  // A Finished report for the start page, passed through the builder's page-load hook, sets the
  // process-wide flag.
  b.on_page_load(main, start(), PageLoadEvent::Finished);
  EXPECT_TRUE(PORTAL_LOADED.load());
  PORTAL_LOADED.store(false);
}

struct AgentCase {
  const char* name;
  std::optional<std::string> file;  // none: no ua.txt
  bool unreadable = false;
  bool no_data_folder = false;
  std::optional<std::string> expected;
};

class UserAgent : public ::testing::TestWithParam<AgentCase> {};

TEST_P(UserAgent, IsTheCapturedAgentWithTheTokenOrNothing) {
  const AgentCase& c = GetParam();
  FakeApp app;
  if (c.no_data_folder) app.data_folder.reset();
  // When c.unreadable is set, the text goes into the fake's unreadable map instead of files, so
  // ua.txt sits at the same path but cannot be read.
  if (c.file) (c.unreadable ? app.unreadable : app.files)[UA_PATH] = *c.file;
  ASSERT_TRUE(build_main_window(app, start()).ok());
  EXPECT_EQ(app.window("main")->builder.user_agent, c.expected);
  EXPECT_THAT(app.log, IsEmpty()) << "a missing or unusable ua.txt is not worth a line";
}

// The expected agent is the file's text trimmed at both ends, inner spacing kept, followed by "
// KELUNimbo/1.0.2". Text that is only white space, empty text, a missing or unreadable file, or a
// missing data folder each give no agent.
INSTANTIATE_TEST_SUITE_P(
    Files, UserAgent,
    ::testing::Values(
        AgentCase{"Captured", "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15", false, false,
                  "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 KELUNimbo/1.0.2"},
        AgentCase{"TrimmedAtBothEnds", " \t Mozilla/5.0 Test \r\n", false, false, "Mozilla/5.0 Test KELUNimbo/1.0.2"},
        AgentCase{"InnerSpacesKept", "A  B", false, false, "A  B KELUNimbo/1.0.2"},
        AgentCase{"OnlyWhiteSpace", " \n\t \r\n", false, false, std::nullopt},
        AgentCase{"Empty", "", false, false, std::nullopt},
        AgentCase{"Missing", std::nullopt, false, false, std::nullopt},
        AgentCase{"NotText", "\xff\xfe", true, false, std::nullopt},
        AgentCase{"NoDataFolder", "Mozilla/5.0", false, true, std::nullopt}),
    [](const ::testing::TestParamInfo<AgentCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace knb::testing
