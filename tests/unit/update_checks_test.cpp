// Update checks against the fake: when the updater is on, what setup's step does, what each
// outcome of a check shows and logs, and the rhythm of the update thread.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "build_settings.h"
#include "fake/fake_shell.h"
#include "updater/check_update.h"

namespace knb::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// HOST is read once from the build setting, so both expected notices name the same portal the code
// under test builds its texts from; changing PORTAL_HOST changes the expected texts with it.
const std::string HOST(settings::PORTAL_HOST);
// Title and body a manual check must show when no key is configured; each notice is compared as a
// (title, body) pair against app.notifications.
const std::pair<std::string, std::string> OFF_NOTICE{
    "Tự cập nhật chưa bật", "Bản này chưa ký nên không nhận cập nhật tự động. Tải bản mới tại " + HOST + "."};
// Notice expected after a manual install fails; FoundManualInstallFails expects it after the
// progress notice.
const std::pair<std::string, std::string> FAILED_NOTICE{
    "Cập nhật thất bại", "Không cài được bản mới. Thử lại sau hoặc tải tay tại " + HOST + "."};

// Writes any JSON value to plugins.updater.pubkey; the json operator[] creates the updater object
// when it is absent, so the key cases can start from any configuration.
void set_pubkey(FakeApp& app, nlohmann::json key) { app.plugins["updater"]["pubkey"] = std::move(key); }
// The key cases expect any string that is not blank to switch the updater on, so this value just
// gives the switched-on paths a realistic key.
void switch_on(FakeApp& app) { set_pubkey(app, "RWQf6LRCGA9i53mlYecO4IzT51TGPpvWucNSCh1CBM0QTaLn73Y7GFO3"); }

// One row of the key table: name becomes the test name suffix, arrange changes a default FakeApp,
// and on is the result is_updater_configured must give.
struct KeyCase {
  const char* name;
  std::function<void(FakeApp&)> arrange;
  bool on;
};

class UpdaterKey : public ::testing::TestWithParam<KeyCase> {};

// Every case starts from a fresh FakeApp, so arrange states only what differs from the default
// configuration.
TEST_P(UpdaterKey, DecidesWhetherTheUpdaterIsOn) {
  FakeApp app;
  GetParam().arrange(app);
  EXPECT_EQ(is_updater_configured(app), GetParam().on);
}

// The rows require a JSON string that is not empty once white space is trimmed: ASCII and Unicode
// white space count as blank, U+200B does not, and a number, null, a missing key, a non-object
// updater entry or no plugins all leave the updater off.
INSTANTIATE_TEST_SUITE_P(
    Keys, UpdaterKey,
    ::testing::Values(
        KeyCase{"AKey", [](FakeApp& app) { switch_on(app); }, true},
        KeyCase{"AKeyWithSpacesAround", [](FakeApp& app) { set_pubkey(app, " \tRWQ\n"); }, true},
        KeyCase{"Empty", [](FakeApp& app) { set_pubkey(app, ""); }, false},
        KeyCase{"AsciiWhiteSpace", [](FakeApp& app) { set_pubkey(app, " \t\r\n\f\v"); }, false},
        // Unicode white space: no-break space, ideographic space, line separator, next line.
        KeyCase{"UnicodeWhiteSpace", [](FakeApp& app) { set_pubkey(app, "\u00a0\u3000\u2028\u0085"); }, false},
        KeyCase{"ZeroWidthSpaceIsNotWhiteSpace", [](FakeApp& app) { set_pubkey(app, "\u200b"); }, true},
        KeyCase{"Number", [](FakeApp& app) { set_pubkey(app, 42); }, false},
        KeyCase{"Null", [](FakeApp& app) { set_pubkey(app, nullptr); }, false},
        KeyCase{"Missing", [](FakeApp& app) { app.plugins["updater"].erase("pubkey"); }, false},
        KeyCase{"UpdaterNotAnObject", [](FakeApp& app) { app.plugins["updater"] = "RWQ"; }, false},
        KeyCase{"NoUpdaterEntry", [](FakeApp& app) { app.plugins.erase("updater"); }, false},
        KeyCase{"NoPlugins", [](FakeApp& app) { app.plugins.clear(); }, false}),
    [](const ::testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

// A blank key gives exactly one log call with UPDATER_OFF_LINE; with no thread or task queued,
// nothing of the updater runs later.
TEST(UpdaterStep, SwitchedOffWritesOneLineAndDoesNothingElse) {
  FakeApp app;
  set_pubkey(app, "  ");
  start_updater(app);
  EXPECT_THAT(app.calls, ElementsAre("log " + std::string(UPDATER_OFF_LINE)));
  EXPECT_THAT(app.threads, IsEmpty());
  EXPECT_THAT(app.tasks, IsEmpty());
}

// The order is checked: the plugin is added before the first check is spawned, and the update
// thread is started last; nothing is logged on success.
TEST(UpdaterStep, SwitchedOnRegistersChecksOnceAndStartsTheUpdateThread) {
  FakeApp app;
  switch_on(app);
  start_updater(app);
  EXPECT_THAT(app.calls, ElementsAre("add_plugin updater", "spawn_task", "thread"));
  EXPECT_THAT(app.log, IsEmpty());
}

// When adding the plugin fails, the error text follows the log prefix and the step stops there:
// calls hold no spawn_task and no thread.
TEST(UpdaterStep, AFailedRegistrationIsALineAndNoCheckOrThread) {
  FakeApp app;
  switch_on(app);
  app.fail_add_plugin = Error{"bad key"};
  start_updater(app);
  EXPECT_THAT(app.calls, ElementsAre("add_plugin updater", "log [updater] không nạp được plugin: bad key"));
  // A later check, whose test reads only the configuration, meets no updater: a line, no notice.
  app.fail_updater_build = Error{"the updater service is not registered"};
  // The key is still configured, so check_update queues a task; running it by hand shows what a
  // check meets without a registered updater.
  check_update(app, CheckKind::Manual);
  ASSERT_EQ(app.tasks.size(), 1u);
  app.tasks.front()();
  // The build error must be the last line logged, and even a manual check shows no notice for it.
  EXPECT_EQ(app.log.back(), "[updater] dựng updater lỗi: the updater service is not registered");
  EXPECT_THAT(app.notifications, IsEmpty());
}

// Switched off, an automatic check records no call at all; a manual one shows OFF_NOTICE and
// queues no task.
TEST(CheckUpdate, SwitchedOffAManualCheckShowsWhyAndAnAutomaticOneNothing) {
  FakeApp app;
  set_pubkey(app, "");
  check_update(app, CheckKind::Automatic);
  EXPECT_THAT(app.calls, IsEmpty());
  check_update(app, CheckKind::Manual);
  EXPECT_THAT(app.notifications, ElementsAre(OFF_NOTICE));
  EXPECT_THAT(app.tasks, IsEmpty());
}

// A switched-on check records spawn_task and nothing else; the work waits in app.tasks until a
// test runs it.
TEST(CheckUpdate, SwitchedOnItOnlyStartsATask) {
  FakeApp app;
  switch_on(app);
  check_update(app, CheckKind::Manual);
  EXPECT_THAT(app.calls, ElementsAre("spawn_task"));
  EXPECT_EQ(app.tasks.size(), 1u);
}

// calls lists what the task records after calls is cleared, so spawn_task is never in it; exited
// is true only for a case that reaches the installer.
struct TaskCase {
  const char* name;
  CheckKind kind;
  std::function<void(FakeApp&)> arrange;
  std::vector<std::string> calls;  // after the task ran, lines and notices included
  std::vector<std::pair<std::string, std::string>> notices;
  bool exited = false;
};

class UpdateTask : public ::testing::TestWithParam<TaskCase> {};

TEST_P(UpdateTask, ActsOnTheOutcome) {
  FakeApp app;
  switch_on(app);
  GetParam().arrange(app);
  check_update(app, GetParam().kind);
  ASSERT_EQ(app.tasks.size(), 1u);
  // Clearing here drops spawn_task, so every expected call list starts at updater_build.
  app.calls.clear();
  bool exited = false;
  // Reaching the installer shows up as InstallerStarted escaping the task; exit_code must be set
  // in exactly the cases where that happens.
  try {
    app.tasks.front()();
  } catch (const InstallerStarted&) {
    exited = true;
  }
  EXPECT_EQ(app.calls, GetParam().calls);
  EXPECT_EQ(app.notifications, GetParam().notices);
  EXPECT_EQ(exited, GetParam().exited);
  EXPECT_EQ(app.exit_code.has_value(), GetParam().exited);
}

// The failed-check line both CheckFails cases expect.
const std::string CHECK_FAILED_LINE = "log [updater] kiểm tra lỗi: connection refused";

// Build failures log only, whatever the kind; a failed check or no update notifies only on a
// manual check; a found update is only announced by an automatic check, while a manual one
// notifies before update_install and exits.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, UpdateTask,
    ::testing::Values(
        TaskCase{"BuildFailsManualIsALineOnly", CheckKind::Manual,
                 [](FakeApp& app) { app.fail_updater_build = Error{"no service"}; },
                 {"updater_build", "log [updater] dựng updater lỗi: no service"}, {}},
        TaskCase{"BuildFailsAutomatic", CheckKind::Automatic,
                 [](FakeApp& app) { app.fail_updater_build = Error{"no service"}; },
                 {"updater_build", "log [updater] dựng updater lỗi: no service"}, {}},
        TaskCase{"CheckFailsManual", CheckKind::Manual,
                 [](FakeApp& app) { app.check_answer = Error{"connection refused"}; },
                 {"updater_build", "updater_check", CHECK_FAILED_LINE, "notify Không kiểm tra được cập nhật"},
                 {{"Không kiểm tra được cập nhật", "Kiểm lại kết nối mạng rồi thử lại."}}},
        TaskCase{"CheckFailsAutomatic", CheckKind::Automatic,
                 [](FakeApp& app) { app.check_answer = Error{"connection refused"}; },
                 {"updater_build", "updater_check", CHECK_FAILED_LINE}, {}},
        TaskCase{"NoUpdateManual", CheckKind::Manual, [](FakeApp&) {},
                 {"updater_build", "updater_check", "notify Đã là bản mới nhất"},
                 {{"Đã là bản mới nhất", "KELU Nimbo của bạn đang ở phiên bản mới nhất."}}},
        TaskCase{"NoUpdateAutomatic", CheckKind::Automatic, [](FakeApp&) {}, {"updater_build", "updater_check"}, {}},
        TaskCase{"FoundAutomaticAnnouncesAndDownloadsNothing", CheckKind::Automatic,
                 [](FakeApp& app) { app.check_answer = std::optional<std::string>("1.0.3"); },
                 {"updater_build", "updater_check", "notify Có bản cập nhật mới"},
                 {{"Có bản cập nhật mới", "KELU Nimbo 1.0.3 — vào menu \"Kiểm tra cập nhật\" để cài."}}},
        TaskCase{"FoundManualTellsBeforeTheDownloadThenInstalls", CheckKind::Manual,
                 [](FakeApp& app) { app.check_answer = std::optional<std::string>("1.0.3"); },
                 {"updater_build", "updater_check", "notify Đang cập nhật", "update_install 1.0.3"},
                 {{"Đang cập nhật", "Đang tải KELU Nimbo 1.0.3, app sẽ tự khởi động lại."}},
                 true},
        TaskCase{"FoundManualInstallFails", CheckKind::Manual,
                 [](FakeApp& app) {
                   app.check_answer = std::optional<std::string>("1.0.3");
                   // The install fails after the progress notice was shown, so both notices
                   // appear, progress first, and no exit follows.
                   app.fail_install = Error{"the update's signature does not verify"};
                 },
                 {"updater_build", "updater_check", "notify Đang cập nhật", "update_install 1.0.3",
                  "log [updater] cài đặt lỗi: the update's signature does not verify", "notify Cập nhật thất bại"},
                 {{"Đang cập nhật", "Đang tải KELU Nimbo 1.0.3, app sẽ tự khởi động lại."}, FAILED_NOTICE}}),
    [](const ::testing::TestParamInfo<TaskCase>& info) { return std::string(info.param.name); });

// Thrown from the sleep hook, it is how these tests get out of run_update_loop.
struct LoopEnded {};

// The loop sleeps before each check: with the third sleep throwing, two checks were spawned;
// 21'600'000 ms is six hours.
TEST(UpdateLoop, SleepsAFullIntervalBeforeEachAutomaticCheck) {
  FakeApp app;
  switch_on(app);
  int sleeps = 0;
  app.on_sleep = [&](std::chrono::milliseconds) {
    app.calls.push_back("sleep");
    if (++sleeps == 3) throw LoopEnded{};
  };
  EXPECT_THROW(run_update_loop(app), LoopEnded);
  EXPECT_THAT(app.calls, ElementsAre("sleep", "spawn_task", "sleep", "spawn_task", "sleep"));
  EXPECT_THAT(app.sleeps, ::testing::Each(std::chrono::milliseconds(21'600'000)));
  // The checks are automatic ones: with nothing found they show nothing.
  for (auto& task : app.tasks) task();
  EXPECT_THAT(app.notifications, IsEmpty());
}

// With a blank key the loop still reaches its first sleep, and seconds(2) must arrive as 2000 ms.
TEST(UpdateLoop, TheIntervalIsAParameter) {
  FakeApp app;
  set_pubkey(app, "");
  app.on_sleep = [](std::chrono::milliseconds) { throw LoopEnded{}; };
  EXPECT_THROW(run_update_loop(app, std::chrono::seconds(2)), LoopEnded);
  EXPECT_THAT(app.sleeps, ElementsAre(std::chrono::milliseconds(2000)));
}

// The single thread start_updater queues must be run_update_loop with the default interval: its
// first sleep asks for six hours.
TEST(UpdateLoop, TheThreadThatSetupStartsIsTheLoop) {
  FakeApp app;
  switch_on(app);
  start_updater(app);
  ASSERT_EQ(app.threads.size(), 1u);
  app.on_sleep = [](std::chrono::milliseconds) { throw LoopEnded{}; };
  EXPECT_THROW(app.threads.front()(), LoopEnded);
  EXPECT_THAT(app.sleeps, ElementsAre(std::chrono::milliseconds(21'600'000)));
}

}  // namespace
}  // namespace knb::testing
