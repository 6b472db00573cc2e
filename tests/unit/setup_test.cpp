// The start-up pass: the order of its steps, which failures end the start and which are passed
// over, and the start address.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "bell/bell.h"
#include "build_settings.h"
#include "fake/fake_shell.h"
#include "lib/setup.h"
#include "nav/addresses.h"

namespace knb::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

bool build_has_updater_key() {
  return settings::UPDATER_PUBLIC_KEY.find_first_not_of(" \t\r\n") != std::string_view::npos;
}

// The calls of the start that matter for its order: the window, log lines and threads.
std::vector<std::string> start_steps(const FakeApp& app) {
  std::vector<std::string> steps;
  for (const std::string& call : app.calls) {
    if (call.rfind("build_window", 0) == 0 || call.rfind("log", 0) == 0 || call == "thread")
      steps.push_back(call);
  }
  return steps;
}

TEST(Setup, BuildsTheMainWindowOnTheStartPageThenTheUpdaterStepThenTheBellThread) {
  if (build_has_updater_key()) GTEST_SKIP() << "this build carries an updater key; the step registers the updater";
  FakeApp app;
  Status started = setup(app);
  ASSERT_TRUE(started.ok());
  EXPECT_THAT(start_steps(app),
              ElementsAre("build_window main " + start_url(), "log " + std::string(UPDATER_OFF_LINE), "thread"));
  EXPECT_EQ(app.log, std::vector<std::string>{
                         "[updater] TẮT — chưa có `plugins.updater.pubkey` (xem doc đầu tệp updater)"});
}

TEST(Setup, TheThreadItStartsIsTheBellLoopOnTheMainWindow) {
  FakeApp app;
  ASSERT_TRUE(setup(app).ok());
  ASSERT_EQ(app.threads.size(), 1u);
  struct StopLoop {};
  int passes = 0;
  app.on_sleep = [&](std::chrono::milliseconds) {
    if (passes++ == 1) throw StopLoop{};
  };
  EXPECT_THROW(app.threads.front()(), StopLoop);
  EXPECT_EQ(app.sleeps.front(), BELL_INTERVAL);
  EXPECT_THAT(app.window("main")->scripts, ElementsAre(std::string(BELL_SCRIPT)));
}

TEST(Setup, AMainWindowThatCannotBeBuiltEndsTheStartBeforeAnyLaterStep) {
  FakeApp app;
  app.fail_build = Error{"no display"};
  Status started = setup(app);
  ASSERT_FALSE(started.ok());
  EXPECT_EQ(started.error().message, "no display");
  EXPECT_THAT(app.log, IsEmpty()) << "the window shell writes the failure line";
  EXPECT_THAT(app.threads, IsEmpty());
}

struct StartCase {
  const char* name;
  std::string text;
  std::string expected_href;
};

class StartAddress : public ::testing::TestWithParam<StartCase> {};

TEST_P(StartAddress, IsTheTextWhenItParsesAndStartUrlOtherwise) {
  EXPECT_EQ(start_address(GetParam().text).href(), GetParam().expected_href);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, StartAddress,
    ::testing::Values(
        StartCase{"StartUrl", start_url(), start_url()},
        StartCase{"LoginUrl", login_url(), login_url()},
        // The start step does not judge the address; the navigation hook does once it loads.
        StartCase{"ForeignAddressTakenAsItParses", "https://example.org/x", "https://example.org/x"},
        StartCase{"NotAnAddress", "not an address", start_url()},
        StartCase{"Empty", "", start_url()},
        StartCase{"BadPort", "https://" + std::string(PORTAL_HOST) + ":99999/", start_url()}),
    [](const ::testing::TestParamInfo<StartCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace knb::testing
