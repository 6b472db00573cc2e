// Sign-out with the wipe against the fake window shell: the running process's half (the script,
// the waiting thread, the marker, the restart) and the next start's half (the marker read, the
// folders removed, the start text).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "fake/fake_shell.h"
#include "nav/addresses.h"
#include "signout/logout_wipe.h"
#include "signout/wipe_on_start.h"

namespace knb::testing {
namespace {

using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

const std::filesystem::path MARKER = "/fake/appdata/net.kelu.nimbo/wipe-on-start";

int count_calls(const FakeApp& app, const std::string& call) {
  return static_cast<int>(std::count(app.calls.begin(), app.calls.end(), call));
}

// Starts a sign-out and hands back the waiting thread's body, not yet run.
std::function<void()> start_sign_out(FakeApp& app) {
  logout_wipe(app);
  EXPECT_EQ(app.threads.size(), 1u);
  std::function<void()> body = std::move(app.threads.front());
  app.threads.clear();
  return body;
}

// ---------------------------------------------------------------------------------------------
// The running process

TEST(LogoutWipe, WithoutMainWindowNothingRunsIsWrittenOrRestarted) {
  FakeApp app;
  app.add_window("console-1");
  logout_wipe(app);
  EXPECT_TRUE(app.threads.empty());
  EXPECT_THAT(app.log, IsEmpty());
  EXPECT_EQ(app.window("console-1")->scripts.size(), 0u);
}

TEST(LogoutWipe, QuickLogoutStopsWaitingAtTheFirstCheckAfterTrueAndRestarts) {
  FakeApp app;
  auto main = app.add_window("main");
  std::function<void()> wait = start_sign_out(app);
  ASSERT_THAT(main->scripts, ElementsAre(std::string(logout_script())));

  // The page answers the second probe with "true"; the loop leaves at the check after it.
  app.on_sleep = [&](std::chrono::milliseconds) {
    if (main->script_callbacks.size() == 2) main->script_callbacks[1](" true\n");
    else if (!main->script_callbacks.empty()) main->script_callbacks.back()("false");
  };
  wait();
  EXPECT_EQ(app.sleeps.size(), 3u);
  EXPECT_EQ(main->script_callbacks.size(), 2u);
  for (auto slept : app.sleeps) EXPECT_EQ(slept, LOGOUT_POLL_INTERVAL);
  EXPECT_EQ(main->scripts[1], "(window.__ruvoLogoutDone === true)");
  // Both in the shell's world, where no script of the page can answer for the portal.
  EXPECT_THAT(main->script_worlds, Each(ScriptWorld::Shell));
  EXPECT_THAT(app.log, IsEmpty());
  EXPECT_EQ(app.files.at(MARKER), login_url());
  EXPECT_TRUE(app.folders.count(MARKER.parent_path()));

  // The restart happens on the event loop, not on the waiting thread.
  EXPECT_EQ(app.restarts, 0);
  ASSERT_EQ(app.posted.size(), 1u);
  app.posted.front()();
  EXPECT_EQ(app.restarts, 1);
}

TEST(LogoutWipe, PageThatNeverAnswersGetsFortyProbesThenTheTimeOutLine) {
  FakeApp app;
  auto main = app.add_window("main");
  std::function<void()> wait = start_sign_out(app);
  app.on_sleep = [&](std::chrono::milliseconds) {
    if (!main->script_callbacks.empty()) main->script_callbacks.back()("false");
  };
  wait();
  EXPECT_EQ(app.sleeps.size(), 40u);
  EXPECT_EQ(main->script_callbacks.size(), 40u);
  EXPECT_THAT(app.log, ElementsAre(std::string(LOGOUT_TIMEOUT_LINE)));
  EXPECT_EQ(app.files.at(MARKER), login_url());
  EXPECT_EQ(app.posted.size(), 1u);
}

TEST(LogoutWipe, OnlyTheTextTrueSetsTheFlag) {
  struct Case {
    const char* json;
    bool sets;
  };
  for (const Case& c : {Case{"true", true}, Case{"\t true \r\n", true}, Case{"false", false},
                        Case{"\"true\"", false}, Case{"TRUE", false}, Case{"null", false}, Case{"", false},
                        Case{"1", false}, Case{"truey", false}}) {
    auto flag = std::make_shared<std::atomic<bool>>(false);
    on_logout_done_result(flag, c.json);
    EXPECT_EQ(flag->load(), c.sets) << c.json;
  }
  // Once set it stays set.
  auto flag = std::make_shared<std::atomic<bool>>(false);
  on_logout_done_result(flag, "true");
  on_logout_done_result(flag, "false");
  EXPECT_TRUE(flag->load());
}

TEST(LogoutWipe, ScriptThatCannotBeDeliveredIsLoggedAndTheWipeStillFollows) {
  FakeApp app;
  auto main = app.add_window("main");
  main->fail_script = Error{"web view gone"};
  std::function<void()> wait = start_sign_out(app);
  wait();
  EXPECT_THAT(app.log, ElementsAre("[session] không chạy được JS đăng xuất: web view gone",
                                   std::string(LOGOUT_TIMEOUT_LINE)));
  EXPECT_EQ(app.sleeps.size(), 40u);
  EXPECT_EQ(app.files.at(MARKER), login_url());
  EXPECT_EQ(app.posted.size(), 1u);
}

TEST(LogoutWipe, MarkerFailuresStillRestart) {
  struct Case {
    const char* name;
    std::function<void(FakeApp&)> arrange;
    std::vector<std::string> log_after_timeout;
  };
  const std::vector<Case> cases = {
      {"no application-data folder", [](FakeApp& app) { app.data_folder.reset(); }, {}},
      {"the write fails", [](FakeApp& app) { app.fail_write = Error{"disk full"}; },
       {"[session] không ghi được dấu hiệu xoá dữ liệu: disk full"}},
      // A folder that cannot be made is passed over; the write is still tried and may succeed.
      {"the folder cannot be made", [](FakeApp& app) { app.fail_create_folders = Error{"denied"}; }, {}},
  };
  for (const Case& c : cases) {
    FakeApp app;
    app.add_window("main");
    c.arrange(app);
    std::function<void()> wait = start_sign_out(app);
    wait();
    std::vector<std::string> expected = {std::string(LOGOUT_TIMEOUT_LINE)};
    expected.insert(expected.end(), c.log_after_timeout.begin(), c.log_after_timeout.end());
    EXPECT_EQ(app.log, expected) << c.name;
    EXPECT_EQ(app.posted.size(), 1u) << c.name;
  }
}

TEST(LogoutWipe, EventLoopGoneRestartsFromTheWaitingThread) {
  FakeApp app;
  app.add_window("main");
  app.fail_post = Error{"loop gone"};
  std::function<void()> wait = start_sign_out(app);
  wait();
  EXPECT_EQ(app.restarts, 1);
  EXPECT_TRUE(app.posted.empty());
}

TEST(LogoutWipe, EachSignOutHasItsOwnFlag) {
  FakeApp app;
  auto main = app.add_window("main");
  std::function<void()> first = start_sign_out(app);
  std::function<void()> second = start_sign_out(app);
  // The first thread's probe answers true; the second thread must not see it.
  int sleeps = 0;
  app.on_sleep = [&](std::chrono::milliseconds) {
    if (++sleeps == 2) main->script_callbacks[0]("true");
  };
  first();
  EXPECT_EQ(sleeps, 2);
  second();
  EXPECT_EQ(sleeps, 2 + 40);
}

// ---------------------------------------------------------------------------------------------
// The next start

TEST(WipeDataDirs, FixedListInOrderThenTheBackendsOwnFolders) {
  FakeApp app;
  app.raw_env["LOCALAPPDATA"] = "/win/local";
  app.own_webview_folders = {"/home/user/.local/share/net.kelu.nimbo", "/xdg/cache/net.kelu.nimbo"};
  EXPECT_THAT(webview_data_dirs(app),
              ElementsAre("/home/user/Library/WebKit/net.kelu.nimbo", "/home/user/Library/Caches/net.kelu.nimbo",
                          "/home/user/.local/share/net.kelu.nimbo", "/home/user/.cache/net.kelu.nimbo",
                          "/win/local/net.kelu.nimbo/EBWebView", "/xdg/cache/net.kelu.nimbo"));

  FakeApp no_home;
  no_home.home.reset();
  EXPECT_THAT(webview_data_dirs(no_home), IsEmpty());
}

struct MarkerCase {
  const char* name;
  std::function<void(FakeApp&)> arrange;
  std::string start_text;
  bool wiped;
  bool marker_left;
};

class WipeOnStart : public ::testing::TestWithParam<MarkerCase> {};

TEST_P(WipeOnStart, ChoosesTheStartTextAndWipesOnlyAfterAReadableMarker) {
  FakeApp app;
  const std::filesystem::path webkit = "/home/user/Library/WebKit/net.kelu.nimbo";
  const std::filesystem::path data = "/home/user/.local/share/net.kelu.nimbo";
  const std::filesystem::path cache = "/home/user/.cache/net.kelu.nimbo";
  app.folders = {webkit, data, cache};
  GetParam().arrange(app);

  EXPECT_EQ(wipe_on_start(app), GetParam().start_text);
  EXPECT_EQ(app.file_exists(MARKER), GetParam().marker_left);
  if (GetParam().wiped) {
    EXPECT_TRUE(app.folders.empty());
    EXPECT_THAT(app.log, ElementsAre("[session] đã xoá kho webview: " + webkit.string(),
                                     "[session] đã xoá kho webview: " + data.string(),
                                     "[session] đã xoá kho webview: " + cache.string()));
  } else {
    EXPECT_EQ(app.folders.size(), 3u);
    EXPECT_THAT(app.log, IsEmpty());
    EXPECT_EQ(count_calls(app, "rmtree " + data.string()), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Markers, WipeOnStart,
    ::testing::Values(
        MarkerCase{"NoMarker", [](FakeApp&) {}, start_url(), false, false},
        MarkerCase{"NoApplicationDataFolder",
                   [](FakeApp& app) {
                     app.files[MARKER] = login_url();
                     app.data_folder.reset();
                   },
                   start_url(), false, true},
        MarkerCase{"LoginUrl", [](FakeApp& app) { app.files[MARKER] = login_url(); }, login_url(), true, false},
        MarkerCase{"LoginUrlWithLineEnd", [](FakeApp& app) { app.files[MARKER] = login_url() + "\r\n"; },
                   login_url(), true, false},
        MarkerCase{"Empty", [](FakeApp& app) { app.files[MARKER] = ""; }, login_url(), true, false},
        MarkerCase{"OnlyWhiteSpace", [](FakeApp& app) { app.files[MARKER] = " \n\t "; }, login_url(), true, false},
        // The text goes to setup as it is; setup decides whether it is an address it may open.
        MarkerCase{"NotAnAddress", [](FakeApp& app) { app.files[MARKER] = "nowhere"; }, "nowhere", true, false},
        MarkerCase{"NotUtf8", [](FakeApp& app) { app.unreadable[MARKER] = "\xff\xfe"; }, start_url(), false, true},
        // A marker that cannot be deleted: the wipe still runs (and will at every start).
        MarkerCase{"UndeletableMarker",
                   [](FakeApp& app) {
                     app.files[MARKER] = login_url();
                     app.fail_delete = Error{"read-only"};
                   },
                   login_url(), true, true}),
    [](const ::testing::TestParamInfo<MarkerCase>& info) { return std::string(info.param.name); });

// A folder that resists removal, or that the start could not even look at (it may still hold the
// old session: it never counts as a folder that is not there), gets the failure line; the rest are
// still wiped, and the marker stays for the next start.
TEST(WipeOnStart, FolderThatCannotBeRemovedIsLoggedAndTheRestAreStillTried) {
  const std::filesystem::path data = "/home/user/.local/share/net.kelu.nimbo";
  const std::filesystem::path cache = "/home/user/.cache/net.kelu.nimbo";
  struct Case {
    const char* how;
    void (*fail)(FakeApp& app, const std::filesystem::path& folder);
    std::string error;
  };
  const Case cases[] = {
      {"removal", [](FakeApp& app, const auto& folder) { app.fail_delete_tree[folder] = Error{"Permission denied"}; },
       "Permission denied"},
      {"look-up",
       [](FakeApp& app, const auto& folder) {
         app.fail_path_query[folder] = Error{"cannot look at " + folder.string() + ": Too many levels of symbolic links"};
       },
       "cannot look at " + data.string() + ": Too many levels of symbolic links"},
  };
  for (const Case& c : cases) {
    FakeApp app;
    app.files[MARKER] = login_url();
    app.folders = {data, cache};
    c.fail(app, data);
    EXPECT_EQ(wipe_on_start(app), login_url()) << c.how;
    EXPECT_THAT(app.log, ElementsAre("[session] không xoá được " + data.string() + ": " + c.error,
                                     "[session] đã xoá kho webview: " + cache.string()))
        << c.how;
    EXPECT_FALSE(app.file_exists(cache)) << c.how;
    // Folders that do not exist are passed over without a line or an attempt.
    EXPECT_EQ(count_calls(app, "rmtree /home/user/Library/WebKit/net.kelu.nimbo"), 0) << c.how;
    // The wipe is not done, so its marker stays for the next start.
    EXPECT_TRUE(app.file_exists(MARKER)) << c.how;
  }
}

// A start that dies in the middle of the wipe must not cancel it: the marker may only go once
// every folder has gone, or the old session's cookies stay with nothing left to remove them.
TEST(WipeOnStart, TheMarkerGoesOnlyAfterEveryFolder) {
  FakeApp app;
  app.files[MARKER] = login_url();
  app.folders = {"/home/user/Library/WebKit/net.kelu.nimbo", "/home/user/.local/share/net.kelu.nimbo",
                 "/home/user/.cache/net.kelu.nimbo"};
  wipe_on_start(app);
  auto marker_deleted = std::find(app.calls.begin(), app.calls.end(), "delete " + MARKER.string());
  ASSERT_NE(marker_deleted, app.calls.end());
  EXPECT_EQ(std::count_if(marker_deleted, app.calls.end(), [](const std::string& c) { return c.starts_with("rmtree"); }),
            0)
      << "a folder was removed after the marker";
}

TEST(WipeOnStart, AnUnfinishedWipeRunsAgainAtTheNextStart) {
  FakeApp app;
  app.files[MARKER] = login_url();
  const std::filesystem::path data = "/home/user/.local/share/net.kelu.nimbo";
  app.folders = {data};
  app.fail_delete_tree[data] = Error{"Device or resource busy"};
  EXPECT_EQ(wipe_on_start(app), login_url());
  EXPECT_TRUE(app.file_exists(data));
  EXPECT_TRUE(app.file_exists(MARKER));

  // The next start: the folder can go now, and then the marker does too.
  app.fail_delete_tree.clear();
  app.log.clear();
  EXPECT_EQ(wipe_on_start(app), login_url());
  EXPECT_THAT(app.log, ElementsAre("[session] đã xoá kho webview: " + data.string()));
  EXPECT_FALSE(app.file_exists(data));
  EXPECT_FALSE(app.file_exists(MARKER));
  EXPECT_EQ(wipe_on_start(app), start_url()) << "a finished wipe does not run again";
}

// With XDG_CONFIG_HOME set to XDG_DATA_HOME or XDG_CACHE_HOME (or inside one of the web view's
// folders) a fixed folder of the list is the application-data folder or holds it. The wipe leaves
// the shell's own state, and its own marker, where they are.
TEST(WipeDataDirs, NeverTheApplicationDataFolderOrOneAboveIt) {
  struct Case {
    const char* app_data;
    std::vector<std::filesystem::path> wiped;
  };
  const Case cases[] = {
      {"/home/user/.local/share/net.kelu.nimbo",
       {"/home/user/Library/WebKit/net.kelu.nimbo", "/home/user/Library/Caches/net.kelu.nimbo",
        "/home/user/.cache/net.kelu.nimbo", "/home/user/.local/share/net.kelu.nimbo-webview"}},
      {"/home/user/.cache/net.kelu.nimbo/",
       {"/home/user/Library/WebKit/net.kelu.nimbo", "/home/user/Library/Caches/net.kelu.nimbo",
        "/home/user/.local/share/net.kelu.nimbo", "/home/user/.local/share/net.kelu.nimbo-webview"}},
      {"/home/user/.cache//net.kelu.nimbo/config/net.kelu.nimbo",
       {"/home/user/Library/WebKit/net.kelu.nimbo", "/home/user/Library/Caches/net.kelu.nimbo",
        "/home/user/.local/share/net.kelu.nimbo", "/home/user/.local/share/net.kelu.nimbo-webview"}},
      // A folder beside it, or below it, is not the shell's state.
      {"/home/user/.cache/net.kelu.nimbo-app",
       {"/home/user/Library/WebKit/net.kelu.nimbo", "/home/user/Library/Caches/net.kelu.nimbo",
        "/home/user/.local/share/net.kelu.nimbo", "/home/user/.cache/net.kelu.nimbo",
        "/home/user/.local/share/net.kelu.nimbo-webview"}},
  };
  for (const Case& c : cases) {
    FakeApp app;
    app.data_folder = c.app_data;
    app.own_webview_folders = {"/home/user/.local/share/net.kelu.nimbo-webview"};
    EXPECT_EQ(webview_data_dirs(app), c.wiped) << c.app_data;
  }
}

TEST(WipeOnStart, LeavesTheShellsOwnStateWhereAFixedFolderIsTheApplicationDataFolder) {
  FakeApp app;
  const std::filesystem::path own = "/home/user/.local/share/net.kelu.nimbo";
  const std::filesystem::path web = "/home/user/.local/share/net.kelu.nimbo-webview";
  app.data_folder = own;
  app.own_webview_folders = {web};
  app.folders = {own, web};
  app.files[own / "wipe-on-start"] = login_url();
  app.files[own / "ua.txt"] = "Mozilla/5.0";
  EXPECT_EQ(wipe_on_start(app), login_url());
  EXPECT_EQ(count_calls(app, "rmtree " + own.string()), 0);
  EXPECT_THAT(app.log, ElementsAre("[session] đã xoá kho webview: " + web.string()));
  EXPECT_TRUE(app.file_exists(own / "ua.txt"));
  EXPECT_FALSE(app.file_exists(own / "wipe-on-start"));
}

}  // namespace
}  // namespace knb::testing
