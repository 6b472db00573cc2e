// Capturing the web view's user agent into ua.txt, and the page-load step that asks for it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fake/fake_shell.h"
#include "ua/ua_capture.h"

namespace knb::testing {
namespace {

// The capture file's place inside the fake application-data folder, which is also where
// request_user_agent_capture is expected to write.
const std::filesystem::path UA = "/fake/appdata/net.kelu.nimbo/ua.txt";
// A browser agent used as the valid sample in the cases below.
constexpr const char* AGENT = "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko)";

struct CaptureCase {
  const char* name;
  std::string json;
  std::optional<std::string> stored;  // none: nothing written
};

class CaptureUserAgent : public ::testing::TestWithParam<CaptureCase> {};

// The result is decoded as a JSON string, with escapes turned into characters. Input that is not
// JSON has its quotes stripped instead. Surrounding white space, including spaces inside the
// closing quote, is trimmed, and a trailing KELUNimbo token is cut off. What is left is stored
// only if it starts with "Mozilla/" in that case and is at least 20 bytes long: "Mozilla/5.0 (X11;
// )" is 19 bytes and rejected, while adding "L" makes 20 and it is kept. No rejection writes a log
// line.
TEST_P(CaptureUserAgent, StoresOnlyABrowsersAgentWithoutTheShellsToken) {
  FakeApp app;
  capture_user_agent(app, UA, GetParam().json);
  if (GetParam().stored) {
    EXPECT_EQ(app.files.at(UA), *GetParam().stored);
  } else {
    EXPECT_EQ(app.files.count(UA), 0u);
  }
  EXPECT_TRUE(app.log.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Results, CaptureUserAgent,
    ::testing::Values(
        CaptureCase{"JsonString", std::string("\"") + AGENT + "\"", AGENT},
        CaptureCase{"JsonStringWithEscapes", "\"Mozilla/5.0 \\\"x\\\" \\u00e9 long enough\"",
                    "Mozilla/5.0 \"x\" \u00e9 long enough"},
        CaptureCase{"CarriesTheTokenAndVersion", std::string("\"") + AGENT + " KELUNimbo/1.0.1\"", AGENT},
        CaptureCase{"NotJsonQuotesStripped", std::string("\"\"") + AGENT, AGENT},
        CaptureCase{"SurroundingWhiteSpace", std::string("  \"") + AGENT + "  \"\n", AGENT},
        CaptureCase{"Null", "null", std::nullopt},
        CaptureCase{"EmptyString", "\"\"", std::nullopt},
        CaptureCase{"NineteenBytes", "\"Mozilla/5.0 (X11; )\"", std::nullopt},
        CaptureCase{"TwentyBytes", "\"Mozilla/5.0 (X11; L)\"", "Mozilla/5.0 (X11; L)"},
        CaptureCase{"LowerCaseMozilla", "\"mozilla/5.0 (X11; Linux x86_64)\"", std::nullopt},
        CaptureCase{"OnlyTheToken", "\" KELUNimbo/1.0.2\"", std::nullopt}),
    [](const ::testing::TestParamInfo<CaptureCase>& info) { return std::string(info.param.name); });

// The ua.txt folder is created before the write is tried, and a failed write is logged with the
// error text.
TEST(CaptureUserAgent, WriteFailureIsLoggedAndTheFolderIsMadeFirst) {
  FakeApp app;
  app.fail_write = Error{"disk full"};
  capture_user_agent(app, UA, std::string("\"") + AGENT + "\"");
  EXPECT_THAT(app.log, ::testing::ElementsAre("[app] không ghi được ua.txt: disk full"));
  EXPECT_TRUE(app.folders.count(UA.parent_path()));
}

// The first request runs navigator.userAgent in the shell's script world, and its answer fills
// ua.txt. Once the file exists, a second request runs no script. Without an application-data
// folder, no script is run at all.
TEST(RequestUserAgentCapture, AsksThePageOnlyWhileTheFileIsMissing) {
  FakeApp app;
  auto main = app.add_window("main");
  request_user_agent_capture(app, main);
  ASSERT_EQ(main->scripts, std::vector<std::string>{"navigator.userAgent"});
  EXPECT_EQ(main->script_worlds, std::vector<ScriptWorld>{ScriptWorld::Shell}) << "out of the page's reach";
  main->script_callbacks[0](std::string("\"") + AGENT + "\"");
  EXPECT_EQ(app.files.at(UA), AGENT);

  request_user_agent_capture(app, main);
  EXPECT_EQ(main->scripts.size(), 1u);

  FakeApp no_folder;
  no_folder.data_folder.reset();
  auto other = no_folder.add_window("main");
  request_user_agent_capture(no_folder, other);
  EXPECT_TRUE(other->scripts.empty());
}

}  // namespace
}  // namespace knb::testing
