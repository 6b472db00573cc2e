// The main window's navigation and page-load hooks: what stays in the window, what goes to the
// external opener, and when the portal counts as loaded.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake/fake_shell.h"
#include "nav/addresses.h"
#include "nav/navigation.h"
#include "nav/opener.h"

namespace knb::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// On a bad fixture, a non-fatal failure is recorded and an empty Url is returned, so only the
// affected case fails and the rest of the table still runs.
Url parsed(const std::string& text) {
  std::optional<Url> url = url_parse(text);
  if (!url) ADD_FAILURE() << "fixture address does not parse: " << text;
  return url.value_or(Url{});
}

// Both origins are built from the host constants, so the cases follow those constants rather than
// repeating the hosts.
const std::string PORTAL = "https://" + std::string(PORTAL_HOST);
const std::string CONSOLE = "https://" + std::string(CONSOLE_HOST);

// Stays: the hook allows the load and touches nothing. Opened: refused and opened by the opener.
// OpenerRefuses: refused, and the opener writes its refusal line. Cancelled: refused with no
// opener call and no line.
enum class Outcome { Stays, Opened, OpenerRefuses, Cancelled };

struct NavigationCase {
  const char* name;
  std::string target;
  Outcome outcome;
};

class Navigation : public ::testing::TestWithParam<NavigationCase> {};

TEST_P(Navigation, AllowsOnlyPortalPagesAndHandsTheRestToTheOpener) {
  FakeApp app;
  Url target = parsed(GetParam().target);
  // A Fresh activation is the only case in which a refused address may be handed to the opener.
  bool allowed = on_navigation(app, target, UserActivation::Fresh);
  switch (GetParam().outcome) {
    case Outcome::Stays:
      EXPECT_TRUE(allowed);
      EXPECT_THAT(app.calls, IsEmpty()) << "an allowed navigation touches nothing";
      break;
    case Outcome::Opened:
      EXPECT_FALSE(allowed);
      // The opener gets the parser's serialisation, and the hook writes no line of its own.
      EXPECT_THAT(app.opened, ElementsAre(target.href()));
      EXPECT_THAT(app.log, IsEmpty());
      break;
    case Outcome::OpenerRefuses:
      EXPECT_FALSE(allowed);
      EXPECT_THAT(app.opened, IsEmpty());
      ASSERT_EQ(app.log.size(), 1u) << "only the opener's refusal";
      // The single line must be the opener's: a line starting "[nav] main frame" would mean the
      // navigation hook logged as well.
      EXPECT_EQ(app.log[0].find("[nav] main frame"), std::string::npos);
      break;
    case Outcome::Cancelled:
      EXPECT_FALSE(allowed);
      EXPECT_THAT(app.calls, IsEmpty()) << "nothing is handed to the opener, nothing is written";
      break;
  }
}

// Only https on the portal host, in any letter case and with port 443 written out or left
// implicit, stays in the window. Any other scheme, port, subdomain, suffix, trailing dot or
// user-info trick is treated as foreign.
INSTANTIATE_TEST_SUITE_P(
    Targets, Navigation,
    ::testing::Values(
        NavigationCase{"PortalRoot", PORTAL + "/", Outcome::Stays},
        NavigationCase{"PortalDeepPathQueryFragment", PORTAL + "/nimbo/vm/42?tab=net#top", Outcome::Stays},
        NavigationCase{"PortalDefaultPortWrittenOut", PORTAL + ":443/billing", Outcome::Stays},
        NavigationCase{"PortalHostInUpperCase", "HTTPS://" + std::string(PORTAL_HOST) + "/x", Outcome::Stays},
        // Only the shell sends the window to its own pages (those loads never come to the hook):
        // a page that did would park the window there.
        NavigationCase{"OfflinePage", offline_url_text(), Outcome::OpenerRefuses},
        NavigationCase{"OtherShellPage", "knbshell://knbshell.localhost/x?y=1", Outcome::OpenerRefuses},
        NavigationCase{"ShellHostOverHttpIsALocalService", "http://knbshell.localhost:8080/offline.html",
                       Outcome::Opened},
        // An empty page would leave the user nothing to go on with, and the browser has nothing to
        // show of it.
        NavigationCase{"AboutBlank", "about:blank", Outcome::Cancelled},
        NavigationCase{"AboutBlankInCapitals", "ABOUT:blank", Outcome::Cancelled},
        NavigationCase{"AboutSrcdoc", "about:srcdoc", Outcome::Cancelled},
        NavigationCase{"Console", CONSOLE + "/vm/42", Outcome::Opened},
        NavigationCase{"PortalOverHttp", "http://" + std::string(PORTAL_HOST) + "/nimbo", Outcome::Opened},
        NavigationCase{"PortalOnAnotherPort", PORTAL + ":8443/nimbo", Outcome::Opened},
        NavigationCase{"SubDomainOfPortal", "https://www." + std::string(PORTAL_HOST) + "/", Outcome::Opened},
        NavigationCase{"LookAlikeSuffix", PORTAL + ".evil.example/", Outcome::Opened},
        NavigationCase{"TrailingDotHost", PORTAL + "./", Outcome::Opened},
        NavigationCase{"UserInfoBeforeAnotherHost", PORTAL + "@evil.example/", Outcome::Opened},
        NavigationCase{"ForeignHost", "https://example.org/page", Outcome::Opened},
        NavigationCase{"MailAddress", "mailto:support@kelu.net?subject=Hi", Outcome::Opened},
        NavigationCase{"TelAddress", "tel:+84123456789", Outcome::OpenerRefuses},
        NavigationCase{"DataAddress", "data:text/html,<p>x</p>", Outcome::OpenerRefuses},
        NavigationCase{"JavascriptAddress", "javascript:alert(1)", Outcome::OpenerRefuses}),
    [](const ::testing::TestParamInfo<NavigationCase>& info) { return std::string(info.param.name); });

// No press of the user stands behind the navigation (a page's script or a frame set the address
// with no input), or an earlier request of the same press used it: what stays, stays, and what
// would have left the window is cancelled with the opener's one line, and nothing reaches the
// system.
TEST_P(Navigation, WithoutAFreshPressNothingLeavesTheWindow) {
  FakeApp app;
  Url target = parsed(GetParam().target);
  // The same table as above is replayed with a Spent activation.
  bool allowed = on_navigation(app, target, UserActivation::Spent);
  // Only the Stays cases are allowed; the other three outcomes are all refused here.
  EXPECT_EQ(allowed, GetParam().outcome == Outcome::Stays);
  EXPECT_THAT(app.opened, IsEmpty());
  // Stays and Cancelled touch nothing at all, with or without a press.
  if (GetParam().outcome == Outcome::Stays || GetParam().outcome == Outcome::Cancelled) {
    EXPECT_THAT(app.calls, IsEmpty());
  } else {
    // Opened and OpenerRefuses both shrink to exactly one line each, formatted by
    // external_refusal_line for the target's href.
    EXPECT_THAT(app.log, ElementsAre(external_refusal_line(target.href())));
  }
}

TEST(NavigationOpener, AnAllowedAddressReachesTheSystemHandlerAndTheWindowStays) {
  FakeApp app;
  // The hook returns false even when the opener succeeds: the address goes to the system, and the
  // window stays where it was.
  EXPECT_FALSE(on_navigation(app, parsed("https://example.org/docs?q=1"), UserActivation::Fresh));
  EXPECT_THAT(app.opened, ElementsAre("https://example.org/docs?q=1"));
}

TEST(NavigationOpener, AMailAddressGoesToTheMailClientOnlyOnTheUsersPress) {
  FakeApp app;
  const Url mail = parsed("mailto:someone@example.org?subject=Hello&body=Pre-written&cc=a@example.org");
  EXPECT_FALSE(on_navigation(app, mail, UserActivation::Fresh));
  EXPECT_THAT(app.opened, ElementsAre(mail.href()));
  // Twelve repeats without a fresh press open nothing more. Each writes one refusal line, giving
  // twelve lines in all, so the one fresh open wrote none.
  for (int i = 0; i < 12; ++i) EXPECT_FALSE(on_navigation(app, mail, UserActivation::Spent));
  EXPECT_THAT(app.opened, ElementsAre(mail.href()));
  EXPECT_EQ(app.log.size(), 12u);
}

// The page-load hook. PORTAL_LOADED is process-wide, so each test starts it from a known value.
class PageLoad : public ::testing::Test {
 protected:
  void SetUp() override { PORTAL_LOADED.store(false); }
  // Reset again on the way out, so a test that sets the flag cannot leak it into a later suite.
  void TearDown() override { PORTAL_LOADED.store(false); }

  FakeApp app;
  // The window is registered under "main" in the fake, so navigations made through handle are
  // recorded on main.
  std::shared_ptr<FakeWebView> main = app.add_window("main");
  WebViewHandle handle = main;
  // Carries landing history from one on_page_load call to the next within a test; each test gets a
  // new fixture, so it starts empty.
  ForeignLandings landings;
  // A default SteadyTime is the clock's epoch. Tests that are not about timing pass it unchanged,
  // so all their reports happen at the same instant.
  SteadyTime now{};
};

struct QuietCase {
  const char* name;
  std::string page;
  PageLoadEvent kind;
  bool marks_loaded;
};

class PageLoadQuiet : public PageLoad, public ::testing::WithParamInterface<QuietCase> {};

TEST_P(PageLoadQuiet, AllowedPagesAreLeftAloneAndOnlyAFinishedPortalPageMarksTheLoad) {
  on_page_load(app, handle, parsed(GetParam().page), GetParam().kind, landings, now);
  EXPECT_EQ(PORTAL_LOADED.load(), GetParam().marks_loaded);
  EXPECT_THAT(app.log, IsEmpty());
  EXPECT_THAT(app.opened, IsEmpty());
  EXPECT_THAT(main->navigations, IsEmpty());
}

// Only a Finished portal report sets the flag. A Started portal report and finished shell pages
// leave it false, and none of these cases logs, opens or navigates.
INSTANTIATE_TEST_SUITE_P(
    Pages, PageLoadQuiet,
    ::testing::Values(
        QuietCase{"PortalStarted", PORTAL + "/nimbo", PageLoadEvent::Started, false},
        QuietCase{"PortalFinished", PORTAL + "/nimbo", PageLoadEvent::Finished, true},
        QuietCase{"PortalDeepPageFinished", PORTAL + "/billing?x=1#y", PageLoadEvent::Finished, true},
        QuietCase{"OfflinePageFinished", offline_url_text(), PageLoadEvent::Finished, false},
        QuietCase{"OtherShellPageFinished", "knbshell://knbshell.localhost/other", PageLoadEvent::Finished,
                  false}),
    [](const ::testing::TestParamInfo<QuietCase>& info) { return std::string(info.param.name); });

struct ForeignCase {
  const char* name;
  std::string page;
  PageLoadEvent kind;
};

class PageLoadForeign : public PageLoad, public ::testing::WithParamInterface<ForeignCase> {};

// Both Started and Finished reports of a foreign page trigger the push-out, so a page is dealt
// with even if it never finishes loading.
TEST_P(PageLoadForeign, EveryReportOfAForeignPagePushesItOutAndGoesBackToTheStart) {
  Url page = parsed(GetParam().page);
  on_page_load(app, handle, page, GetParam().kind, landings, now);
  EXPECT_THAT(app.log, ElementsAre("[nav] main frame rơi ra host lạ (" + page.href() +
                                   ") — đẩy ra trình duyệt và quay về " + start_url()));
  EXPECT_THAT(app.opened, ElementsAre(page.href()));
  EXPECT_THAT(main->navigations, ElementsAre(start_url()));
  EXPECT_FALSE(PORTAL_LOADED.load());
  // The line comes first, then the opener, then the way back.
  ASSERT_EQ(app.calls.size(), 3u);
  EXPECT_EQ(app.calls[1], "open " + page.href());
  EXPECT_EQ(app.calls[2], "leave main " + start_url());
}

INSTANTIATE_TEST_SUITE_P(
    Pages, PageLoadForeign,
    ::testing::Values(ForeignCase{"ForeignStarted", "https://login.example.com/sso?x=1", PageLoadEvent::Started},
                      ForeignCase{"ForeignFinished", "https://login.example.com/sso?x=1", PageLoadEvent::Finished},
                      ForeignCase{"ConsoleFinished", CONSOLE + "/vm/1", PageLoadEvent::Finished},
                      ForeignCase{"PortalOverHttpStarted", "http://" + std::string(PORTAL_HOST) + "/",
                                  PageLoadEvent::Started},
                      ForeignCase{"PortalOtherPortFinished", PORTAL + ":8443/", PageLoadEvent::Finished}),
    [](const ::testing::TestParamInfo<ForeignCase>& info) { return std::string(info.param.name); });

// A page or a frame that sends the main window to an empty page (the shell's own loads never use
// one): the window goes back as after any landing, and nothing goes to the browser.
class PageLoadEmpty : public PageLoad, public ::testing::WithParamInterface<ForeignCase> {};

TEST_P(PageLoadEmpty, AnAboutPageIsLeftForTheStartWithoutTheBrowser) {
  Url page = parsed(GetParam().page);
  on_page_load(app, handle, page, GetParam().kind, landings, now);
  // The line names the empty page and the way back, with no mention of the browser, because
  // nothing is handed to it.
  EXPECT_THAT(app.log, ElementsAre("[nav] main frame rơi ra trang trống (" + page.href() + ") — quay về " + start_url()));
  EXPECT_THAT(app.opened, IsEmpty());
  EXPECT_THAT(main->navigations, ElementsAre(start_url()));
  // calls[0] is the line checked above.
  ASSERT_EQ(app.calls.size(), 2u) << "the line, then the way back: no opener";
  EXPECT_EQ(app.calls[1], "leave main " + start_url());
  EXPECT_FALSE(PORTAL_LOADED.load());
}

INSTANTIATE_TEST_SUITE_P(
    Pages, PageLoadEmpty,
    ::testing::Values(ForeignCase{"AboutBlankStarted", "about:blank", PageLoadEvent::Started},
                      ForeignCase{"AboutBlankFinished", "about:blank", PageLoadEvent::Finished},
                      ForeignCase{"AboutBlankWithFragment", "about:blank#top", PageLoadEvent::Started},
                      ForeignCase{"AboutSrcdoc", "about:srcdoc", PageLoadEvent::Started}),
    [](const ::testing::TestParamInfo<ForeignCase>& info) { return std::string(info.param.name); });

TEST_F(PageLoad, AForeignPageTheOpenerRefusesStillSendsTheWindowBack) {
  // The opener refuses data: addresses, yet the way back to the start still happens.
  Url page = parsed("data:text/html,x");
  on_page_load(app, handle, page, PageLoadEvent::Finished, landings, now);
  EXPECT_THAT(app.opened, IsEmpty());
  ASSERT_GE(app.log.size(), 2u) << "our line and the opener's refusal";
  // rfind(prefix, 0) == 0 is a prefix test: our landing line comes first, and the opener's refusal
  // comes after it.
  EXPECT_EQ(app.log.front().rfind("[nav] main frame rơi ra host lạ (data:text/html,x)", 0), 0u);
  EXPECT_THAT(main->navigations, ElementsAre(start_url()));
}

TEST_F(PageLoad, AFailedWayBackIsDroppedWithoutALine) {
  main->fail_navigate = Error{"web view gone"};
  // The failed navigate adds no line, so the log holds only the landing line; the opener was still
  // called before the way back was tried.
  on_page_load(app, handle, parsed("https://example.org/"), PageLoadEvent::Started, landings, now);
  EXPECT_EQ(app.log.size(), 1u);
  EXPECT_THAT(app.opened, ElementsAre("https://example.org/"));
}

TEST_F(PageLoad, TheFlagIsNeverCleared) {
  on_page_load(app, handle, parsed(PORTAL + "/nimbo"), PageLoadEvent::Finished, landings, now);
  ASSERT_TRUE(PORTAL_LOADED.load());
  on_page_load(app, handle, parsed(offline_url_text()), PageLoadEvent::Finished, landings, now);
  // A shell page, a foreign landing and a Started portal report all leave the flag as it was once
  // set.
  on_page_load(app, handle, parsed("https://example.org/"), PageLoadEvent::Finished, landings, now);
  on_page_load(app, handle, parsed(PORTAL + "/nimbo"), PageLoadEvent::Started, landings, now);
  EXPECT_TRUE(PORTAL_LOADED.load());
}

TEST_F(PageLoad, AStartedPortalReportChangesNothingAndItsFinishedReportMarksTheLoad) {
  // A Started report of a portal page is a no-op: no flag, no line, no call.
  on_page_load(app, handle, parsed(PORTAL + "/nimbo"), PageLoadEvent::Started, landings, now);
  EXPECT_FALSE(PORTAL_LOADED.load());
  EXPECT_THAT(app.calls, IsEmpty());
  on_page_load(app, handle, parsed(PORTAL + "/nimbo"), PageLoadEvent::Finished, landings, now);
  EXPECT_TRUE(PORTAL_LOADED.load());
}

// Foreign landings without a user's click behind them: a start page that redirects to another host,
// a frame that moves the top window again and again. The table drives time as well as reports.
struct Report {
  // Seconds from the SteadyTime epoch; the test converts this to a steady_clock duration. kind
  // defaults to Started, as for a landing by redirect or script.
  double at;  // seconds
  std::string page;
  PageLoadEvent kind = PageLoadEvent::Started;
};

// opened lists, in order, the addresses handed to the browser; ways is the order of the ways back;
// stop_lines counts the lines that begin "[nav] không về được ".
struct BoundsCase {
  const char* name;
  std::vector<Report> reports;
  std::vector<std::string> opened;
  std::string ways;  // one letter per way back: S to START_URL, R to the rest page
  size_t stop_lines;
};

// A start page that finishes loading and then leaves by script for the same foreign address.
std::vector<Report> start_page_leaves_for(const std::string& page, int count) {
  // Each round is a portal Finished report at i*0.6 s and a landing 0.3 s later. A count of 8
  // gives reports at 0, 0.3, 0.6, 0.9 and so on up to 4.5.
  std::vector<Report> reports;
  for (int i = 0; i < count; ++i) {
    reports.push_back({i * 0.6, PORTAL + "/nimbo", PageLoadEvent::Finished});
    reports.push_back({i * 0.6 + 0.3, page});
  }
  return reports;
}

// A frame that moves the top window to ad<i> every `step` seconds; the portal finishes loading
// half a step before each move.
std::vector<Report> frame_moves_top(int count, double step) {
  // With step 1 and count 10, the portal finishes at 0.5, 1.5 and so on, and ad0 lands at 1, ad1
  // at 2, through ad9 at 10.
  std::vector<Report> reports;
  for (int i = 0; i < count; ++i) {
    reports.push_back({i * step + step / 2, PORTAL + "/nimbo", PageLoadEvent::Finished});
    reports.push_back({(i + 1) * step, "https://ad" + std::to_string(i) + ".example/"});
  }
  return reports;
}

// A user moving quickly through the portal (a page every 0.6 s) who meets a foreign landing every
// `step` seconds, each at an address of its own.
std::vector<Report> quick_portal_loads_with_landings(int landings, double step) {
  std::vector<Report> reports;
  for (int i = 0; i < landings; ++i) {
    // Times grow by repeated addition of 0.6, so a value near the step boundary can land just
    // below or just above it.
    for (double at = i * step + 0.6; at < (i + 1) * step; at += 0.6)
      reports.push_back({at, PORTAL + "/nimbo/p", PageLoadEvent::Finished});
    reports.push_back({(i + 1) * step, "https://ad" + std::to_string(i) + ".example/"});
  }
  return reports;
}

// Both ends are included, so ad_addresses(0, 4) gives the five addresses ad0 through ad4.
std::vector<std::string> ad_addresses(int first, int last) {
  std::vector<std::string> out;
  for (int i = first; i <= last; ++i) out.push_back("https://ad" + std::to_string(i) + ".example/");
  return out;
}

class PageLoadBounds : public PageLoad, public ::testing::WithParamInterface<BoundsCase> {};

TEST_P(PageLoadBounds, HandOffsAndReturnsStayBounded) {
  const BoundsCase& c = GetParam();
  for (const Report& r : c.reports) {
    // Each table time in seconds becomes a steady_clock duration from the epoch, and reports are
    // fed in table order against one shared landings record.
    const SteadyTime at = SteadyTime{} + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                             std::chrono::duration<double>(r.at));
    on_page_load(app, handle, parsed(r.page), r.kind, landings, at);
  }
  EXPECT_EQ(app.opened, c.opened);
  std::string ways;
  // Calls reduce to letters: S for a leave to the start address, R for a leave to the offline
  // page. Any other leave or navigate becomes '?', so an unexpected way back makes the comparison
  // fail.
  for (const std::string& call : app.calls) {
    if (call == "leave main " + start_url()) ways += 'S';
    else if (call == "leave main " + offline_url_text()) ways += 'R';
    else if (call.rfind("leave ", 0) == 0 || call.rfind("navigate ", 0) == 0) ways += '?';
  }
  EXPECT_EQ(ways, c.ways);
  size_t stops = 0;
  // Counts log lines that begin with the stop prefix, where a bool adds 0 or 1.
  for (const std::string& line : app.log) stops += line.rfind("[nav] không về được ", 0) == 0;
  EXPECT_EQ(stops, c.stop_lines);
}

// Expectations per case: the same address eight times is opened once, with four S then four R and
// one stop line. Ten quick moves to different addresses open five and give SSSS then six R. Moves
// 20 s apart, or landings with the portal shown between them, open each address and always return
// to the start.
INSTANTIATE_TEST_SUITE_P(
    Sequences, PageLoadBounds,
    ::testing::Values(
        BoundsCase{"StartPageLeavesForAnotherHost", start_page_leaves_for("https://sso.example/login", 8),
                   {"https://sso.example/login"}, "SSSSRRRR", 1},
        BoundsCase{"FrameMovesTheTopWindowTenTimes", frame_moves_top(10, 1), ad_addresses(0, 4), "SSSSRRRRRR", 1},
        BoundsCase{"MovesFarApartWhileThePortalStays", frame_moves_top(8, 20), ad_addresses(0, 7), "SSSSSSSS", 0},
        // Every return held: the portal was shown for 10 s and more before each landing, though no
        // single page of it stayed that long.
        BoundsCase{"QuickPortalLoadsBetweenLandingsThatHold", quick_portal_loads_with_landings(8, 12),
                   ad_addresses(0, 7), "SSSSSSSS", 0},
        BoundsCase{"QuickPortalLoadsBetweenLandingsThatDoNotHold", quick_portal_loads_with_landings(6, 9),
                   ad_addresses(0, 4), "SSSSRR", 1},
        BoundsCase{"SameAddressAgainAfterItsWindow",
                   {{0, "https://example.org/"}, {1, PORTAL + "/nimbo", PageLoadEvent::Finished},
                    {29, "https://example.org/"}, {30, PORTAL + "/nimbo", PageLoadEvent::Finished},
                    {31, "https://example.org/"}},
                   {"https://example.org/", "https://example.org/"}, "SSS", 0},
        BoundsCase{"RateWindowSlides",
                   {{0, "https://a.example/"}, {1, "https://b.example/"}, {2, "https://c.example/"},
                    {2.5, PORTAL + "/", PageLoadEvent::Finished},
                    {13, "https://d.example/"}, {14, "https://e.example/"},
                    {15, PORTAL + "/", PageLoadEvent::Finished},
                    {30, "https://f.example/"},
                    {31, PORTAL + "/", PageLoadEvent::Finished},
                    {61, "https://g.example/"}},
                   {"https://a.example/", "https://b.example/", "https://c.example/", "https://d.example/",
                    "https://e.example/", "https://g.example/"},
                   "SSSSSSS", 0},
        BoundsCase{"APortalThatStaysStartsTheRowOver",
                   {{0, "https://x.example/1"}, {1, "https://x.example/2"}, {2, "https://x.example/3"},
                    {3, PORTAL + "/nimbo", PageLoadEvent::Finished},
                    {14, "https://x.example/4"}, {15, "https://x.example/5"}, {16, "https://x.example/6"},
                    {17, "https://x.example/7"}, {18, "https://x.example/8"}},
                   {"https://x.example/1", "https://x.example/2", "https://x.example/3", "https://x.example/4",
                    "https://x.example/5"},
                   "SSSSSSSR", 1},
        BoundsCase{"AStartedPortalReportDoesNotEndTheRow",
                   {{0, "https://sso.example/"}, {11, PORTAL + "/nimbo"}, {12, "https://sso.example/"},
                    {23, PORTAL + "/nimbo"}, {24, "https://sso.example/"}, {35, PORTAL + "/nimbo"},
                    {36, "https://sso.example/"}, {47, PORTAL + "/nimbo"}, {48, "https://sso.example/"}},
                   {"https://sso.example/", "https://sso.example/"}, "SSSSR", 1},
        // A start page that blanks itself by script as soon as it has loaded: the returns are
        // bounded as for any landing, and nothing reaches the browser.
        BoundsCase{"StartPageBlanksItself", start_page_leaves_for("about:blank", 6), {}, "SSSSRR", 1},
        BoundsCase{"AFinishedReportBelongsToItsLanding",
                   {{0, "https://sso.example/"}, {0.1, "https://sso.example/", PageLoadEvent::Finished},
                    {1, "https://sso.example/"}, {1.1, "https://sso.example/", PageLoadEvent::Finished},
                    {2, "https://sso.example/"}, {2.1, "https://sso.example/", PageLoadEvent::Finished},
                    {3, "https://sso.example/"}, {3.1, "https://sso.example/", PageLoadEvent::Finished},
                    {4, "https://sso.example/"}, {4.1, "https://sso.example/", PageLoadEvent::Finished}},
                   {"https://sso.example/"}, "SSSSSSSSRR", 1}),
    [](const ::testing::TestParamInfo<BoundsCase>& info) { return std::string(info.param.name); });

TEST_F(PageLoad, TheLinesOfABoundedLandingSayWhatHappened) {
  const std::string sso = "https://sso.example/login";
  // Six Started reports of one address at the same instant: the first is handed to the browser,
  // the next three only return to the start, and the fifth goes to the rest page, followed by the
  // stop line that names four returns in a row. The sixth also goes to the rest page.
  for (int i = 0; i < 6; ++i) on_page_load(app, handle, parsed(sso), PageLoadEvent::Started, landings, now);
  const std::string head = "[nav] main frame rơi ra host lạ (" + sso + ") — ";
  EXPECT_THAT(app.log, ElementsAre(head + "đẩy ra trình duyệt và quay về " + start_url(),
                                   head + "không đẩy ra trình duyệt lần nữa, quay về " + start_url(),
                                   head + "không đẩy ra trình duyệt lần nữa, quay về " + start_url(),
                                   head + "không đẩy ra trình duyệt lần nữa, quay về " + start_url(),
                                   head + "không đẩy ra trình duyệt lần nữa, quay về " + offline_url_text(),
                                   "[nav] không về được " + start_url() + " sau 4 lần liền — dừng ở " + offline_url_text(),
                                   head + "không đẩy ra trình duyệt lần nữa, quay về " + offline_url_text()));
  EXPECT_EQ(rest_page_url().href(), offline_url_text());
  // If the hook treated the rest page as foreign, arriving there would trigger another landing and
  // another way back.
  EXPECT_TRUE(may_stay_in_main_window(rest_page_url())) << "the rest page must not be pushed out itself";
}

}  // namespace
}  // namespace knb::testing
