// The tray: the menu's entries and their order, which failures end the start, what each menu id
// and each mouse event does, how the main window is brought forward, and closing to the tray.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake/fake_shell.h"
#include "nav/addresses.h"
#include "nav/main_window_focus.h"
#include "tray/close_to_tray.h"
#include "tray/tray_menu.h"

namespace knb::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The exact call record a successful build leaves: seven entries (five items and two separators),
// then the menu built with its count of 7, then the tray icon with id main-tray. The failing-entry
// test below compares against prefixes of it.
const std::vector<std::string> MENU_CALLS = {
    "menu_item open-app Mở KELU Nimbo", "menu_separator", "menu_item deposit Nạp tiền",
    "menu_item new-vm Đặt máy Nimbo",   "menu_separator", "menu_item check-update Kiểm tra cập nhật",
    "menu_item quit Thoát",              "menu 7",         "tray main-tray"};

// The 1×1 window icon's four RGBA bytes must reach the tray icon unchanged. The icon is also
// checked for its tooltip and for not opening the menu on a left click.
TEST(TrayBuild, MakesTheSevenEntriesInOrderThenTheMenuThenTheIcon) {
  FakeApp app;
  app.window_icon = RgbaImage{1, 1, {1, 2, 3, 4}};
  ASSERT_TRUE(build_tray(app).ok());
  EXPECT_EQ(app.calls, MENU_CALLS);
  ASSERT_TRUE(app.tray);
  EXPECT_EQ(app.tray->id, "main-tray");
  EXPECT_EQ(app.tray->tooltip, "KELU Nimbo");
  EXPECT_FALSE(app.tray->menu_on_left_click);
  ASSERT_TRUE(app.tray->icon);
  EXPECT_EQ(app.tray->icon->rgba, (std::vector<uint8_t>{1, 2, 3, 4}));
  // Index 1 is the first separator and index 6 is quit, which matches the order in MENU_CALLS.
  ASSERT_EQ(app.tray->menu.items.size(), 7u);
  EXPECT_TRUE(app.tray->menu.items[1].separator);
  EXPECT_EQ(app.tray->menu.items[6].id, "quit");
}

TEST(TrayBuild, WithoutADefaultWindowIconTheIconHasNoImage) {
  FakeApp app;
  ASSERT_TRUE(build_tray(app).ok());
  ASSERT_TRUE(app.tray);
  EXPECT_FALSE(app.tray->icon);
}

// For each position in TRAY_MENU the fake fails that one entry. The build must then report an
// error that names it ("no separator", or "no menu item" plus the id), and it must record the
// failed call itself but nothing after it. For example, at = 1 fails the first separator and
// leaves only its first two calls. No tray is made in any of these cases.
TEST(TrayBuild, EachFailingEntryEndsTheStepWithItsErrorAndNothingAfterIt) {
  for (size_t at = 0; at < TRAY_MENU.size(); ++at) {
    SCOPED_TRACE("entry " + std::to_string(at));
    FakeApp app;
    app.fail_menu_entry_at = at;
    Status built = build_tray(app);
    ASSERT_FALSE(built.ok());
    EXPECT_EQ(built.error().message, TRAY_MENU[at].separator() ? "no separator"
                                                               : "no menu item " + std::string(TRAY_MENU[at].id));
    EXPECT_EQ(app.calls, std::vector<std::string>(MENU_CALLS.begin(), MENU_CALLS.begin() + at + 1));
    EXPECT_FALSE(app.tray);
  }
}

// When the menu fails, all seven entries were still made, so "menu 7" is the last recorded call. A
// failure of the tray icon itself is reported with its own message.
TEST(TrayBuild, AFailingMenuOrIconEndsTheStepWithItsError) {
  FakeApp menu_fails;
  menu_fails.fail_menu = Error{"no menu"};
  Status built = build_tray(menu_fails);
  ASSERT_FALSE(built.ok());
  EXPECT_EQ(built.error().message, "no menu");
  EXPECT_EQ(menu_fails.calls.back(), "menu 7");

  FakeApp icon_fails;
  icon_fails.fail_tray = Error{"no tray"};
  built = build_tray(icon_fails);
  ASSERT_FALSE(built.ok());
  EXPECT_EQ(built.error().message, "no tray");
}

// The handlers stored on the tray are wired to the menu actions: a quit event asks for exit 0, and
// a left-button press on the icon brings the main window forward to the start address. The
// recorded order shows each handler runs straight through when called.
TEST(TrayBuild, TheIconsHandlersReachTheMenuActions) {
  FakeApp app;
  app.add_window("main");
  ASSERT_TRUE(build_tray(app).ok());
  app.calls.clear();
  app.tray->on_menu_event("quit");
  app.tray->on_icon_event(TrayIconEvent{TrayEventKind::Click, MouseButton::Left, true});
  EXPECT_THAT(app.calls, ElementsAre("exit 0", "show main", "unminimize main", "focus main",
                                     "navigate main " + start_url()));
}

struct MenuCase {
  const char* name;
  std::string id;
  std::vector<std::string> calls;
};

class MenuAction : public ::testing::TestWithParam<MenuCase> {};

// The four calls that bring the main window forward, always in this order: show, unminimise,
// focus, then navigate to the given address.
std::vector<std::string> brought_forward_to(const std::string& url) {
  return {"show main", "unminimize main", "focus main", "navigate main " + url};
}

// Calls the action handler directly, without a tray. Deposit and new-vm go to paths under the
// portal origin, quit only asks for exit 0, and any other id produces only a log line ending in
// that id.
TEST_P(MenuAction, RunsTheActionOfItsId) {
  FakeApp app;
  app.add_window("main");
  handle_menu_action(app, GetParam().id);
  EXPECT_EQ(app.calls, GetParam().calls);
}

// The update check is the updater's; from the menu it is a manual check, whose "updater off"
// notice (or task) is its own business, so only the absence of anything else is asserted here.
INSTANTIATE_TEST_SUITE_P(
    Ids, MenuAction,
    ::testing::Values(
        MenuCase{"OpenApp", "open-app", brought_forward_to(start_url())},
        MenuCase{"Deposit", "deposit", brought_forward_to(portal_origin() + "/billing?deposit=1")},
        MenuCase{"NewVm", "new-vm", brought_forward_to(portal_origin() + "/ai/deploy")},
        MenuCase{"Quit", "quit", {"exit 0"}},
        MenuCase{"Unknown", "settings", {"log [menu] mục lạ: settings"}},
        // Ids are compared byte for byte.
        MenuCase{"CaseDiffers", "Quit", {"log [menu] mục lạ: Quit"}},
        MenuCase{"Empty", "", {"log [menu] mục lạ: "}}),
    [](const ::testing::TestParamInfo<MenuCase>& info) { return std::string(info.param.name); });

// The exit asked for by quit carries code 0.
TEST(MenuAction, QuitAsksForExitCodeZero) {
  FakeApp app;
  handle_menu_action(app, "quit");
  EXPECT_EQ(app.exit_code, 0);
}

// Only absences are checked: no call navigates, exits, or logs under the menu prefix, so
// check-update is not treated as an unknown id. The main window also gets no navigations.
TEST(MenuAction, CheckUpdateNeitherMovesTheWindowNorQuits) {
  FakeApp app;
  auto main = app.add_window("main");
  handle_menu_action(app, "check-update");
  for (const std::string& call : app.calls) {
    EXPECT_EQ(call.find("navigate"), std::string::npos) << call;
    EXPECT_EQ(call.find("exit"), std::string::npos) << call;
    EXPECT_EQ(call.find("[menu]"), std::string::npos) << call;
  }
  EXPECT_THAT(main->navigations, IsEmpty());
}

// The window already shows the start address and is hidden. It is still shown, and it still
// navigates to the same address once.
TEST(OpenInMainWindow, ShowsRestoresFocusesThenNavigatesEvenToTheSameAddress) {
  FakeApp app;
  auto main = app.add_window("main");
  main->current_url = *url_parse(start_url());
  main->visible = false;
  open_in_main_window(app, start_url());
  EXPECT_EQ(app.calls, brought_forward_to(start_url()));
  EXPECT_TRUE(main->visible);
  EXPECT_THAT(main->navigations, ElementsAre(start_url()));
}

// Each of the four window steps fails, yet all four are attempted in order, and nothing is logged
// for any failure.
TEST(OpenInMainWindow, FailingWindowStepsAreDroppedAndTheRestStillRuns) {
  FakeApp app;
  auto main = app.add_window("main");
  main->fail_show = Error{"x"};
  main->fail_unminimize = Error{"x"};
  main->fail_focus = Error{"x"};
  main->fail_navigate = Error{"x"};
  open_in_main_window(app, deposit_url());
  EXPECT_EQ(app.calls, brought_forward_to(deposit_url()));
  EXPECT_THAT(app.log, IsEmpty());
}

// The address fails to parse, so only the navigate step is skipped; the window is still shown,
// unminimised and focused.
TEST(OpenInMainWindow, AnAddressThatDoesNotParseLeavesTheWindowShownAndFocused) {
  FakeApp app;
  app.add_window("main");
  open_in_main_window(app, "not an address");
  EXPECT_THAT(app.calls, ElementsAre("show main", "unminimize main", "focus main"));
}

// Only a window labelled main is acted on; with just a console window no call is made at all.
TEST(OpenInMainWindow, WithoutAMainWindowNothingHappens) {
  FakeApp app;
  app.add_window("console-1");
  open_in_main_window(app, start_url());
  EXPECT_THAT(app.calls, IsEmpty());
}

struct IconCase {
  const char* name;
  TrayIconEvent event;
  bool opens;
};

class TrayIcon : public ::testing::TestWithParam<IconCase> {};

// Any Click opens the app, whichever button is used and whether it is a press or a release.
// Double-click, enter, move and leave make no call.
TEST_P(TrayIcon, ClicksOpenTheAppAndOtherEventsDoNothing) {
  FakeApp app;
  app.add_window("main");
  on_tray_icon_event(app, GetParam().event);
  if (GetParam().opens) EXPECT_EQ(app.calls, brought_forward_to(start_url()));
  else EXPECT_THAT(app.calls, IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Events, TrayIcon,
    ::testing::Values(IconCase{"LeftPress", {TrayEventKind::Click, MouseButton::Left, true}, true},
                      IconCase{"LeftRelease", {TrayEventKind::Click, MouseButton::Left, false}, true},
                      IconCase{"RightPress", {TrayEventKind::Click, MouseButton::Right, true}, true},
                      IconCase{"RightRelease", {TrayEventKind::Click, MouseButton::Right, false}, true},
                      IconCase{"MiddleRelease", {TrayEventKind::Click, MouseButton::Middle, false}, true},
                      IconCase{"DoubleClick", {TrayEventKind::DoubleClick, MouseButton::Left, false}, false},
                      IconCase{"Enter", {TrayEventKind::Enter}, false},
                      IconCase{"Move", {TrayEventKind::Move}, false},
                      IconCase{"Leave", {TrayEventKind::Leave}, false}),
    [](const ::testing::TestParamInfo<IconCase>& info) { return std::string(info.param.name); });

// The notice flag is process-wide; each test starts as a fresh process would.
class CloseToTray : public ::testing::Test {
 protected:
  // The flag is reset both before and after each test, so the order of tests cannot carry a shown
  // notice from one into the next.
  void SetUp() override { TRAY_NOTICE_SHOWN = false; }
  void TearDown() override { TRAY_NOTICE_SHOWN = false; }

  // Delivers one event to the main window's handler; gives whether the window was kept open.
  static bool deliver(FakeApp& app, WindowEventKind kind) {
    // The handler marks the event when it prevents the close; kept_open reads that mark back.
    WindowEvent event(kind);
    on_main_window_event(app, event);
    return event.kept_open();
  }
};

// On the first close the window is hidden first and the notice sent after. A second close after
// bringing the window back only hides it, so the notification count stays at 1.
TEST_F(CloseToTray, AFirstCloseKeepsTheWindowHidesItAndNotifiesOnce) {
  FakeApp app;
  auto main = app.add_window("main");
  EXPECT_TRUE(deliver(app, WindowEventKind::CloseRequested));
  EXPECT_FALSE(main->visible);
  EXPECT_THAT(app.calls, ElementsAre("hide main", "notify KELU Nimbo vẫn đang chạy"));
  ASSERT_EQ(app.notifications.size(), 1u);
  EXPECT_EQ(app.notifications[0].second,
            "App nằm dưới khay hệ thống để tiếp tục báo tin. Bấm biểu tượng khay → Thoát nếu muốn tắt hẳn.");

  // Brought back and closed again: hidden, no second notice.
  open_in_main_window(app, start_url());
  // Cleared so that only the second close's calls are compared, not the four calls from bringing
  // the window back.
  app.calls.clear();
  EXPECT_TRUE(deliver(app, WindowEventKind::CloseRequested));
  EXPECT_FALSE(main->visible);
  EXPECT_THAT(app.calls, ElementsAre("hide main"));
  EXPECT_EQ(app.notifications.size(), 1u);
}

// The first notice fails and is logged. The flag still counts it as shown, so the second close
// sends nothing even though notifying works again.
TEST_F(CloseToTray, ANoticeThatFailedIsNotTriedAgain) {
  FakeApp app;
  app.add_window("main");
  app.fail_notify = Error{"no notification daemon"};
  EXPECT_TRUE(deliver(app, WindowEventKind::CloseRequested));
  EXPECT_THAT(app.log, ElementsAre("[bridge] không hiện được thông báo: no notification daemon"));
  app.fail_notify.reset();
  EXPECT_TRUE(deliver(app, WindowEventKind::CloseRequested));
  EXPECT_THAT(app.notifications, IsEmpty());
}

// A failed hide is not logged, and the close is still prevented with the notice sent.
TEST_F(CloseToTray, TheCloseIsPreventedAndTheNoticeDueEvenWhenHidingFailsOrNoWindowIsFound) {
  FakeApp hiding_fails;
  hiding_fails.add_window("main")->fail_hide = Error{"gone"};
  EXPECT_TRUE(deliver(hiding_fails, WindowEventKind::CloseRequested));
  EXPECT_EQ(hiding_fails.notifications.size(), 1u);
  EXPECT_THAT(hiding_fails.log, IsEmpty());

  // Reset by hand because both halves share one test. With no main window, the only call is the
  // notice.
  TRAY_NOTICE_SHOWN = false;
  FakeApp no_window;
  EXPECT_TRUE(deliver(no_window, WindowEventKind::CloseRequested));
  EXPECT_THAT(no_window.calls, ElementsAre("notify KELU Nimbo vẫn đang chạy"));
}

// Where no tray host shows the icon, a hidden window could only come back through a second
// start, and the notice would point at an icon that is not there.
TEST_F(CloseToTray, WithoutATrayHostTheWindowIsMinimisedAndTheNoticeNamesTheDock) {
  // With no tray host the window is minimised rather than hidden, so it stays visible, and it gets
  // the dock wording of the notice.
  FakeApp app;
  app.tray_host_answer = TrayHost::Absent;
  auto main = app.add_window("main");
  EXPECT_TRUE(deliver(app, WindowEventKind::CloseRequested));
  EXPECT_TRUE(main->visible);
  EXPECT_TRUE(main->minimized);
  EXPECT_THAT(app.calls, ElementsAre("minimize main", "notify KELU Nimbo vẫn đang chạy"));
  ASSERT_EQ(app.notifications.size(), 1u);
  EXPECT_EQ(app.notifications[0].second,
            "App vẫn chạy để tiếp tục báo tin. Cửa sổ đã thu nhỏ xuống dock — mở lại từ dock hoặc danh sách cửa sổ.");
  // The dock notice must not contain "khay", a word that appears in the tray notice of the first
  // close test.
  EXPECT_EQ(app.notifications[0].second.find("khay"), std::string::npos);

  // Brought back from the dock and closed again: minimised again, no second notice.
  open_in_main_window(app, start_url());
  // Bringing the window back undoes the minimise.
  EXPECT_FALSE(main->minimized);
  app.calls.clear();
  EXPECT_TRUE(deliver(app, WindowEventKind::CloseRequested));
  EXPECT_THAT(app.calls, ElementsAre("minimize main"));
  EXPECT_EQ(app.notifications.size(), 1u);
}

// The host is asked at each close: one that comes after the start (an extension switched on) is
// used from then on, and one that goes leaves the window in the dock.
TEST_F(CloseToTray, EachCloseFollowsWhetherATrayHostRunsNow) {
  // Trace: Absent gives a minimise plus the notice; Present then gives a hide with no notice,
  // since the flag is already set; Absent again gives a minimise.
  FakeApp app;
  app.add_window("main");
  app.tray_host_answer = TrayHost::Absent;
  deliver(app, WindowEventKind::CloseRequested);
  app.tray_host_answer = TrayHost::Present;
  deliver(app, WindowEventKind::CloseRequested);
  app.tray_host_answer = TrayHost::Absent;
  deliver(app, WindowEventKind::CloseRequested);
  EXPECT_THAT(app.calls,
              ElementsAre("minimize main", "notify KELU Nimbo vẫn đang chạy", "hide main", "minimize main"));
}

// A failed minimise is not logged; the window is still kept open and the notice is still sent.
TEST_F(CloseToTray, WithoutATrayHostAFailedMinimiseStillKeepsTheWindowAndNotifies) {
  FakeApp app;
  app.tray_host_answer = TrayHost::Absent;
  app.add_window("main")->fail_minimize = Error{"gone"};
  EXPECT_TRUE(deliver(app, WindowEventKind::CloseRequested));
  EXPECT_EQ(app.notifications.size(), 1u);
  EXPECT_THAT(app.log, IsEmpty());
}

// Resize, move and focus events are not kept open, make no calls and leave the notice flag unset.
TEST_F(CloseToTray, OtherWindowEventsNeitherHideNorNotify) {
  FakeApp app;
  app.add_window("main");
  for (WindowEventKind kind : {WindowEventKind::Resized, WindowEventKind::Moved, WindowEventKind::Focused,
                               WindowEventKind::Unfocused})
    EXPECT_FALSE(deliver(app, kind));
  EXPECT_THAT(app.calls, IsEmpty());
  EXPECT_FALSE(TRAY_NOTICE_SHOWN);
}

}  // namespace
}  // namespace knb::testing
