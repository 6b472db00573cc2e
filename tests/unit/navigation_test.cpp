// The main window's navigation and page-load hooks: what stays in the window, what goes to the
// external opener, and when the portal counts as loaded.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake/fake_shell.h"
#include "nav/addresses.h"
#include "nav/navigation.h"

namespace knb::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

Url parsed(const std::string& text) {
  std::optional<Url> url = url_parse(text);
  if (!url) ADD_FAILURE() << "fixture address does not parse: " << text;
  return url.value_or(Url{});
}

const std::string PORTAL = "https://" + std::string(PORTAL_HOST);
const std::string CONSOLE = "https://" + std::string(CONSOLE_HOST);

enum class Outcome { Stays, Opened, OpenerRefuses };

struct NavigationCase {
  const char* name;
  std::string target;
  Outcome outcome;
};

class Navigation : public ::testing::TestWithParam<NavigationCase> {};

TEST_P(Navigation, AllowsOnlyPortalShellAndAboutAndHandsTheRestToTheOpener) {
  FakeApp app;
  Url target = parsed(GetParam().target);
  bool allowed = on_navigation(app, target);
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
      EXPECT_EQ(app.log[0].find("[nav] main frame"), std::string::npos);
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Targets, Navigation,
    ::testing::Values(
        NavigationCase{"PortalRoot", PORTAL + "/", Outcome::Stays},
        NavigationCase{"PortalDeepPathQueryFragment", PORTAL + "/nimbo/vm/42?tab=net#top", Outcome::Stays},
        NavigationCase{"PortalDefaultPortWrittenOut", PORTAL + ":443/billing", Outcome::Stays},
        NavigationCase{"PortalHostInUpperCase", "HTTPS://" + std::string(PORTAL_HOST) + "/x", Outcome::Stays},
        NavigationCase{"OfflinePage", offline_url_text(), Outcome::Stays},
        NavigationCase{"ShellHostOverHttp", "http://knbshell.localhost/offline.html", Outcome::Stays},
        NavigationCase{"AboutBlank", "about:blank", Outcome::Stays},
        NavigationCase{"AboutSrcdoc", "about:srcdoc", Outcome::Stays},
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

TEST(NavigationOpener, AnAllowedAddressReachesTheSystemHandlerAndTheWindowStays) {
  FakeApp app;
  EXPECT_FALSE(on_navigation(app, parsed("https://example.org/docs?q=1")));
  EXPECT_THAT(app.opened, ElementsAre("https://example.org/docs?q=1"));
}

TEST(NavigationOpener, AMailAddressGoesToTheMailClient) {
  FakeApp app;
  EXPECT_FALSE(on_navigation(app, parsed("mailto:support@kelu.net")));
  EXPECT_THAT(app.opened, ElementsAre("mailto:support@kelu.net"));
}

// The page-load hook. PORTAL_LOADED is process-wide, so each test starts it from a known value.
class PageLoad : public ::testing::Test {
 protected:
  void SetUp() override { PORTAL_LOADED.store(false); }
  void TearDown() override { PORTAL_LOADED.store(false); }

  FakeApp app;
  std::shared_ptr<FakeWebView> main = app.add_window("main");
  WebViewHandle handle = main;
};

struct QuietCase {
  const char* name;
  std::string page;
  PageLoadEvent kind;
  bool marks_loaded;
};

class PageLoadQuiet : public PageLoad, public ::testing::WithParamInterface<QuietCase> {};

TEST_P(PageLoadQuiet, AllowedPagesAreLeftAloneAndOnlyAFinishedPortalPageMarksTheLoad) {
  on_page_load(app, handle, parsed(GetParam().page), GetParam().kind);
  EXPECT_EQ(PORTAL_LOADED.load(), GetParam().marks_loaded);
  EXPECT_THAT(app.log, IsEmpty());
  EXPECT_THAT(app.opened, IsEmpty());
  EXPECT_THAT(main->navigations, IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Pages, PageLoadQuiet,
    ::testing::Values(
        QuietCase{"PortalStarted", PORTAL + "/nimbo", PageLoadEvent::Started, false},
        QuietCase{"PortalFinished", PORTAL + "/nimbo", PageLoadEvent::Finished, true},
        QuietCase{"PortalDeepPageFinished", PORTAL + "/billing?x=1#y", PageLoadEvent::Finished, true},
        QuietCase{"OfflinePageFinished", offline_url_text(), PageLoadEvent::Finished, false},
        QuietCase{"OtherShellPageFinished", "knbshell://knbshell.localhost/other", PageLoadEvent::Finished,
                  false},
        QuietCase{"AboutBlankFinished", "about:blank", PageLoadEvent::Finished, false},
        QuietCase{"AboutBlankStarted", "about:blank", PageLoadEvent::Started, false}),
    [](const ::testing::TestParamInfo<QuietCase>& info) { return std::string(info.param.name); });

struct ForeignCase {
  const char* name;
  std::string page;
  PageLoadEvent kind;
};

class PageLoadForeign : public PageLoad, public ::testing::WithParamInterface<ForeignCase> {};

TEST_P(PageLoadForeign, EveryReportOfAForeignPagePushesItOutAndGoesBackToTheStart) {
  Url page = parsed(GetParam().page);
  on_page_load(app, handle, page, GetParam().kind);
  EXPECT_THAT(app.log, ElementsAre("[nav] main frame rơi ra host lạ (" + page.href() +
                                   ") — đẩy ra trình duyệt và quay về " + start_url()));
  EXPECT_THAT(app.opened, ElementsAre(page.href()));
  EXPECT_THAT(main->navigations, ElementsAre(start_url()));
  EXPECT_FALSE(PORTAL_LOADED.load());
  // The line comes first, then the opener, then the way back.
  ASSERT_EQ(app.calls.size(), 3u);
  EXPECT_EQ(app.calls[1], "open " + page.href());
  EXPECT_EQ(app.calls[2], "navigate main " + start_url());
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

TEST_F(PageLoad, AForeignPageTheOpenerRefusesStillSendsTheWindowBack) {
  Url page = parsed("data:text/html,x");
  on_page_load(app, handle, page, PageLoadEvent::Finished);
  EXPECT_THAT(app.opened, IsEmpty());
  ASSERT_GE(app.log.size(), 2u) << "our line and the opener's refusal";
  EXPECT_EQ(app.log.front().rfind("[nav] main frame rơi ra host lạ (data:text/html,x)", 0), 0u);
  EXPECT_THAT(main->navigations, ElementsAre(start_url()));
}

TEST_F(PageLoad, AFailedWayBackIsDroppedWithoutALine) {
  main->fail_navigate = Error{"web view gone"};
  on_page_load(app, handle, parsed("https://example.org/"), PageLoadEvent::Started);
  EXPECT_EQ(app.log.size(), 1u);
  EXPECT_THAT(app.opened, ElementsAre("https://example.org/"));
}

TEST_F(PageLoad, TheFlagIsNeverCleared) {
  on_page_load(app, handle, parsed(PORTAL + "/nimbo"), PageLoadEvent::Finished);
  ASSERT_TRUE(PORTAL_LOADED.load());
  on_page_load(app, handle, parsed(offline_url_text()), PageLoadEvent::Finished);
  on_page_load(app, handle, parsed("https://example.org/"), PageLoadEvent::Finished);
  on_page_load(app, handle, parsed(PORTAL + "/nimbo"), PageLoadEvent::Started);
  EXPECT_TRUE(PORTAL_LOADED.load());
}

TEST_F(PageLoad, AStartedPortalReportChangesNothingAndItsFinishedReportMarksTheLoad) {
  on_page_load(app, handle, parsed(PORTAL + "/nimbo"), PageLoadEvent::Started);
  EXPECT_FALSE(PORTAL_LOADED.load());
  EXPECT_THAT(app.calls, IsEmpty());
  on_page_load(app, handle, parsed(PORTAL + "/nimbo"), PageLoadEvent::Finished);
  EXPECT_TRUE(PORTAL_LOADED.load());
}

}  // namespace
}  // namespace knb::testing
