// The start-up pass: the order of its steps, which failures end the start and which are passed
// over, and the start address.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "bell/bell.h"
#include "build_settings.h"
#include "fake/fake_shell.h"
#include "lib/setup.h"
#include "nav/addresses.h"
#include "nav/navigation.h"
#include "offline/reachability.h"

namespace knb::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

bool build_has_updater_key() {
  return settings::UPDATER_PUBLIC_KEY.find_first_not_of(" \t\r\n") != std::string_view::npos;
}

// The calls of the start that matter for its order: registrations, the window, lines, threads.
std::vector<std::string> start_steps(const FakeApp& app) {
  std::vector<std::string> steps;
  for (const std::string& call : app.calls) {
    if (call == "register_schemes" || call.rfind("build_window", 0) == 0 || call.rfind("log", 0) == 0 ||
        call == "thread" || call.rfind("listen_window", 0) == 0 || call.rfind("tray", 0) == 0 ||
        call.rfind("menu ", 0) == 0)
      steps.push_back(call);
  }
  return steps;
}

struct StartCase {
  const char* name;
  std::function<void(FakeApp&)> arrange;
  std::optional<std::string> error;  // none: the start succeeds
  std::vector<std::string> steps;
};

class SetupSteps : public ::testing::TestWithParam<StartCase> {};

TEST_P(SetupSteps, RunInOrderAndOnlyTheMainWindowEndsTheStart) {
  if (build_has_updater_key()) GTEST_SKIP() << "this build carries an updater key; its step registers the updater";
  FakeApp app;
  GetParam().arrange(app);
  Status started = setup(app);
  if (GetParam().error) {
    ASSERT_FALSE(started.ok());
    EXPECT_EQ(started.error().message, *GetParam().error);
  } else {
    EXPECT_TRUE(started.ok());
  }
  EXPECT_EQ(start_steps(app), GetParam().steps);
}

const std::string BUILD_MAIN = "build_window main " + start_url();
const std::string LISTEN_MAIN = "listen_window main";
const std::string TRAY = "tray main-tray";
const std::string UPDATER_OFF = "log [updater] TẮT — chưa có `plugins.updater.pubkey` (xem doc đầu tệp updater)";

INSTANTIATE_TEST_SUITE_P(
    Starts, SetupSteps,
    ::testing::Values(
        StartCase{"AllSucceed", [](FakeApp&) {}, std::nullopt,
                  {"register_schemes", BUILD_MAIN, LISTEN_MAIN, "menu 7", TRAY, UPDATER_OFF, "thread", "thread"}},
        StartCase{"SchemeRegistrationFailsAndTheStartGoesOn",
                  [](FakeApp& app) { app.fail_register = Error{"mimeapps.list read-only"}; }, std::nullopt,
                  {"register_schemes", "log [app] không đăng ký được scheme kelu://: mimeapps.list read-only",
                   BUILD_MAIN, LISTEN_MAIN, "menu 7", TRAY, UPDATER_OFF, "thread", "thread"}},
        // Without the close handler the window would close instead of hiding; the start goes on.
        StartCase{"CloseHandlerCannotBeAttachedAndTheStartGoesOn",
                  [](FakeApp& app) { app.fail_listen_window = Error{"no events"}; },
                  std::nullopt,
                  {"register_schemes", BUILD_MAIN, LISTEN_MAIN, "menu 7", TRAY, UPDATER_OFF, "thread", "thread"}},
        StartCase{"TrayMenuFailsAndEndsTheStart", [](FakeApp& app) { app.fail_menu = Error{"no menu"}; }, "no menu",
                  {"register_schemes", BUILD_MAIN, LISTEN_MAIN, "menu 7"}},
        StartCase{"TrayMenuEntryFailsAndEndsTheStart", [](FakeApp& app) { app.fail_menu_entry_at = 6; },
                  "no menu item quit", {"register_schemes", BUILD_MAIN, LISTEN_MAIN}},
        StartCase{"TrayIconFailsAndEndsTheStart", [](FakeApp& app) { app.fail_tray = Error{"no tray"}; }, "no tray",
                  {"register_schemes", BUILD_MAIN, LISTEN_MAIN, "menu 7", TRAY}},
        // The window shell writes the failure line of a start that ends; nothing after the window runs.
        StartCase{"MainWindowFailsAndEndsTheStart", [](FakeApp& app) { app.fail_build = Error{"no display"}; },
                  "no display", {"register_schemes", BUILD_MAIN}}),
    [](const ::testing::TestParamInfo<StartCase>& info) { return std::string(info.param.name); });

TEST(Setup, ItsThreadsAreTheBellLoopThenTheStartUpWatchdog) {
  FakeApp app;
  ASSERT_TRUE(setup(app).ok());
  ASSERT_EQ(app.threads.size(), 2u);
  struct StopLoop {};
  int passes = 0;
  app.on_sleep = [&](std::chrono::milliseconds) {
    if (passes++ == 1) throw StopLoop{};
  };
  EXPECT_THROW(app.threads.front()(), StopLoop);
  EXPECT_EQ(app.sleeps.front(), BELL_INTERVAL);
  EXPECT_THAT(app.window("main")->scripts,
              ElementsAre(std::string(PORTAL_TICK_SCRIPT), std::string(FRAME_TICK_SCRIPT)));

  // The watchdog, last: one wait, then (no portal load yet, the portal answering) one probe.
  app.on_sleep = nullptr;
  app.sleeps.clear();
  PORTAL_LOADED.store(false);
  app.threads.back()();
  EXPECT_THAT(app.sleeps, ElementsAre(std::chrono::milliseconds(STARTUP_WATCHDOG_DELAY)));
  EXPECT_EQ(app.probes.size(), 1u);
}

struct StartTextCase {
  const char* name;
  std::string text;
  std::string expected_href;
};

class StartAddress : public ::testing::TestWithParam<StartTextCase> {};

TEST_P(StartAddress, IsTheTextWhenTheMainWindowMayShowItAndStartUrlOtherwise) {
  EXPECT_EQ(start_address(GetParam().text).href(), GetParam().expected_href);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, StartAddress,
    ::testing::Values(
        StartTextCase{"StartUrl", start_url(), start_url()},
        StartTextCase{"LoginUrl", login_url(), login_url()},
        // A start text from the wipe marker that the main window may not show is no start address:
        // it would otherwise reach the system browser at start.
        StartTextCase{"ForeignAddress", "https://example.org/x", start_url()},
        StartTextCase{"PlainHttpPortal", "http://" + std::string(PORTAL_HOST) + "/login", start_url()},
        StartTextCase{"LocalFile", "file:///etc/passwd", start_url()},
        // The shell never opens the main window on an empty page either.
        StartTextCase{"AboutBlank", "about:blank", start_url()},
        StartTextCase{"PortalPage", "https://" + std::string(PORTAL_HOST) + "/billing", "https://" + std::string(PORTAL_HOST) + "/billing"},
        StartTextCase{"NotAnAddress", "not an address", start_url()},
        StartTextCase{"Empty", "", start_url()},
        StartTextCase{"BadPort", "https://" + std::string(PORTAL_HOST) + ":99999/", start_url()}),
    [](const ::testing::TestParamInfo<StartTextCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace knb::testing
