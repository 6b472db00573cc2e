// The bell thread against the fake window shell. The loop never returns, so each test ends it by
// throwing from the fake's sleep hook after a chosen number of sleeps.
#include <gtest/gtest.h>

#include "bell/bell.h"
#include "fake/fake_shell.h"

namespace knb::testing {
namespace {

struct StopLoop {};

// Runs the loop until its `passes`-th sleep would begin again, i.e. for `passes` full passes,
// and records how many scripts had been handed over when each sleep started.
std::vector<size_t> run_passes(FakeApp& app, int passes, std::chrono::milliseconds interval,
                               const std::shared_ptr<FakeWebView>& main_window = nullptr) {
  std::vector<size_t> scripts_at_sleep;
  app.on_sleep = [&](std::chrono::milliseconds) {
    scripts_at_sleep.push_back(main_window ? main_window->scripts.size() : 0);
    if (static_cast<int>(app.sleeps.size()) > passes) throw StopLoop{};
  };
  EXPECT_THROW(run_bell_loop(app, interval), StopLoop);
  return scripts_at_sleep;
}

TEST(BellLoop, ThePortalsTickRunsInItsPageAndTheFramesPollInTheShellsWorld) {
  EXPECT_EQ(PORTAL_TICK_SCRIPT, "window.__ruvoBellTick?.()");
  EXPECT_EQ(FRAME_TICK_SCRIPT, "window.__knbTick?.()");
}

TEST(BellLoop, DefaultIntervalIsOneMinute) {
  FakeApp app;
  app.on_sleep = [](std::chrono::milliseconds) { throw StopLoop{}; };
  EXPECT_THROW(run_bell_loop(app), StopLoop);
  ASSERT_EQ(app.sleeps.size(), 1u);
  EXPECT_EQ(app.sleeps[0], std::chrono::milliseconds(60'000));
}

TEST(BellLoop, EachPassSleepsFirstThenTicksTheMainWindow) {
  FakeApp app;
  auto main_window = app.add_window("main");
  auto other = app.add_window("console-1");
  auto at_sleep = run_passes(app, 3, std::chrono::milliseconds(5), main_window);

  // The first evaluation comes one interval after the start, then one per interval.
  EXPECT_EQ(at_sleep, (std::vector<size_t>{0, 2, 4, 6}));
  std::vector<std::string> pass = {std::string(PORTAL_TICK_SCRIPT), std::string(FRAME_TICK_SCRIPT)};
  std::vector<ScriptWorld> worlds = {ScriptWorld::Page, ScriptWorld::Shell};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(std::vector<std::string>(main_window->scripts.begin() + 2 * i, main_window->scripts.begin() + 2 * i + 2), pass);
    EXPECT_EQ(std::vector<ScriptWorld>(main_window->script_worlds.begin() + 2 * i,
                                       main_window->script_worlds.begin() + 2 * i + 2), worlds);
  }
  EXPECT_TRUE(other->scripts.empty());
  for (auto slept : app.sleeps) EXPECT_EQ(slept, std::chrono::milliseconds(5));
  EXPECT_TRUE(app.log.empty());
}

TEST(BellLoop, MissingMainWindowIsSilentAndTriedAgain) {
  FakeApp app;
  auto console = app.add_window("console-1");
  run_passes(app, 3, std::chrono::milliseconds(1));
  EXPECT_EQ(app.sleeps.size(), 4u);
  EXPECT_TRUE(console->scripts.empty());
  EXPECT_TRUE(app.log.empty());
}

TEST(BellLoop, FailedHandOverLogsOneLinePerPassAndGoesOn) {
  FakeApp app;
  auto main_window = app.add_window("main");
  main_window->fail_script = Error{"web view is gone"};
  run_passes(app, 2, std::chrono::milliseconds(1));
  EXPECT_EQ(app.log, std::vector<std::string>(
                         2, "[bell] không gọi được __ruvoBellTick: web view is gone"));
}

TEST(BellLoop, WindowThatAppearsLaterIsTickedFromThen) {
  FakeApp app;
  std::shared_ptr<FakeWebView> main_window;
  app.on_sleep = [&](std::chrono::milliseconds) {
    if (app.sleeps.size() == 2) main_window = app.add_window("main");
    if (app.sleeps.size() > 3) throw StopLoop{};
  };
  EXPECT_THROW(run_bell_loop(app, std::chrono::milliseconds(1)), StopLoop);
  ASSERT_TRUE(main_window);
  EXPECT_EQ(main_window->scripts.size(), 4u);
}

}  // namespace
}  // namespace knb::testing
