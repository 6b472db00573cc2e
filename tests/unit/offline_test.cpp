// The offline fallback: what the probe asks and how its outcome reads, the probe after a portal
// load, the start-up watchdog's decisions, and the page every request of the shell's scheme gets.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "build_settings.h"
#include "fake/fake_shell.h"
#include "parsed_url.h"
#include "lib/shell_page.h"
#include "nav/addresses.h"
#include "nav/navigation.h"
#include "offline/reachability.h"

namespace knb::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

struct ProbeCase {
  const char* name;
  // Either the status code the probe got back or the error it failed with.
  Result<long> answer;
  bool reachable;
};

class Probe : public ::testing::TestWithParam<ProbeCase> {};

// Any HTTP status, 404 and 503 included, counts as reachable; only a failed request means
// unreachable. Each call sends exactly one request to the portal root with these time limits.
TEST_P(Probe, AnyResponseIsReachableAndNoResponseIsNot) {
  FakeApp app;
  app.probe_answer = GetParam().answer;
  EXPECT_EQ(is_portal_reachable(app), GetParam().reachable);
  ASSERT_EQ(app.probes.size(), 1u);
  const HeadProbeRequest& sent = app.probes[0];
  EXPECT_EQ(sent.url, PORTAL + "/");
  EXPECT_EQ(sent.connect_timeout, std::chrono::seconds(3));
  EXPECT_EQ(sent.timeout, std::chrono::seconds(5));
  EXPECT_EQ(sent.max_redirects, 5);
  EXPECT_THAT(app.log, IsEmpty()) << "a failed probe is its result, not a line";
}

INSTANTIATE_TEST_SUITE_P(Cases, Probe,
                         ::testing::Values(ProbeCase{"Ok", 200L, true}, ProbeCase{"NotFound", 404L, true},
                                           ProbeCase{"MethodNotAllowed", 405L, true},
                                           ProbeCase{"Unavailable", 503L, true},
                                           ProbeCase{"TimedOut", Error{"Timeout was reached"}, false},
                                           ProbeCase{"Refused", Error{"Connection refused"}, false},
                                           ProbeCase{"CertificateError", Error{"SSL peer certificate"}, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Only a Finished portal load starts a background task; the test runs that task itself, so the
// probe's answer is the one set after the load and decides whether the offline page is loaded.
TEST(ProbeAfterLoad, AFinishedPortalLoadStartsOneProbeThatMayShowTheOfflinePage) {
  FakeApp app;
  auto main = app.add_window("main");
  std::optional<Url> page = url_parse(PORTAL + "/nimbo");
  ASSERT_TRUE(page);
  ForeignLandings landings;
  const SteadyTime now = std::chrono::steady_clock::now();
  on_page_load(app, main, *page, PageLoadEvent::Started, landings, now);
  EXPECT_THAT(app.threads, IsEmpty()) << "only a finished load is probed";
  on_page_load(app, main, *page, PageLoadEvent::Finished, landings, now);
  ASSERT_EQ(app.threads.size(), 1u);
  // Set only now, between start and run, so the outcome depends on the answer at the moment the
  // probe runs.
  app.probe_answer = Error{"Could not resolve host"};
  app.threads.front()();
  EXPECT_THAT(main->navigations, ElementsAre(offline_url_text()));
}

TEST(ProbeAfterLoad, AReachablePortalKeepsThePageAndNavigationFailuresAreSilent) {
  FakeApp app;
  auto main = app.add_window("main");
  // With the fake's default answer the portal counts as reachable and the page stays.
  check_reachable_after_load(app, main);
  EXPECT_THAT(main->navigations, IsEmpty());
  app.probe_answer = Error{"down"};
  main->fail_navigate = Error{"gone"};
  // An unreachable portal triggers a navigation that fails here, and that failure writes no line.
  check_reachable_after_load(app, main);
  EXPECT_THAT(app.log, IsEmpty());
}

// The loaded flag is shared process state; it is cleared before and after each test so no result
// leaks into another.
class Watchdog : public ::testing::Test {
 protected:
  void SetUp() override { PORTAL_LOADED.store(false); }
  void TearDown() override { PORTAL_LOADED.store(false); }
  FakeApp app;
};

TEST_F(Watchdog, SleepsOnceThenDoesNothingWhenThePortalHasLoaded) {
  auto main = app.add_window("main");
  app.probe_answer = Error{"down"};
  PORTAL_LOADED.store(true);
  run_startup_watchdog(app);
  // Without an argument the watchdog waits 12000 ms once; once the flag says the portal loaded, it
  // sends no probe and changes no page.
  EXPECT_THAT(app.sleeps, ElementsAre(std::chrono::milliseconds(12000)));
  EXPECT_THAT(app.probes, IsEmpty()) << "no request once the portal has loaded";
  EXPECT_THAT(main->navigations, IsEmpty());
}

TEST_F(Watchdog, AReachablePortalIsLeftAlone) {
  auto main = app.add_window("main");
  // The argument replaces the default wait; a reachable probe result leaves the main window alone.
  run_startup_watchdog(app, std::chrono::milliseconds(5));
  EXPECT_THAT(app.sleeps, ElementsAre(std::chrono::milliseconds(5)));
  EXPECT_EQ(app.probes.size(), 1u);
  EXPECT_THAT(main->navigations, IsEmpty());
}

TEST_F(Watchdog, AnUnreachablePortalShowsTheOfflinePage) {
  auto main = app.add_window("main");
  app.probe_answer = Error{"down"};
  run_startup_watchdog(app);
  EXPECT_THAT(main->navigations, ElementsAre(offline_url_text()));
}

TEST_F(Watchdog, NoMainWindowDoesNothing) {
  app.probe_answer = Error{"down"};
  // Without a main window the probe is still sent, and the probe is the only call made.
  run_startup_watchdog(app);
  EXPECT_EQ(app.probes.size(), 1u);
  EXPECT_THAT(app.calls, ElementsAre("probe " + PORTAL + "/"));
}

struct SchemeCase {
  const char* name;
  std::string uri;
  std::string method;
};

class ShellPage : public ::testing::TestWithParam<SchemeCase> {};

// The handler answers each request exactly once with status 200 and the same offline page; the two
// headers come in this order, and the policy allows only inline style and data images.
TEST_P(ShellPage, EveryRequestGetsTheOfflinePageWithBothHeaders) {
  FakeApp app;
  int answers = 0;
  SchemeResponse got;
  serve_shell_page(app, SchemeRequest{GetParam().uri, GetParam().method}, [&](SchemeResponse r) {
    ++answers;
    got = std::move(r);
  });
  ASSERT_EQ(answers, 1);
  EXPECT_EQ(got.status, 200);
  using Header = std::pair<std::string, std::string>;
  EXPECT_THAT(got.headers,
              ElementsAre(Header{"Content-Type", "text/html; charset=utf-8"},
                          Header{"Content-Security-Policy",
                                 "default-src 'none'; style-src 'unsafe-inline'; img-src data:"}));
  std::string domain(settings::SECOND_BRAND_DOMAIN);
  EXPECT_THAT(got.body, HasSubstr("<title>Không kết nối được " + domain + "</title>"));
  EXPECT_THAT(got.body, HasSubstr("href=\"https://" + domain + "/dashboard\">Thử lại</a>"));
  EXPECT_THAT(got.body, HasSubstr("prefers-color-scheme: dark"));
  EXPECT_EQ(got.body.find("@SECOND_BRAND_DOMAIN@"), std::string::npos);
  EXPECT_EQ(got.body.find("<script"), std::string::npos);
}

// A different host, a path with "..", a query, a fragment and a POST all get the same page.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShellPage,
    ::testing::Values(SchemeCase{"OfflineAddress", "knbshell://knbshell.localhost/offline.html", "GET"},
                      SchemeCase{"Root", "knbshell://knbshell.localhost/", "GET"},
                      SchemeCase{"MadeUpFile", "knbshell://other/../../etc/passwd?x#y", "GET"},
                      SchemeCase{"Post", "knbshell://knbshell.localhost/offline.html", "POST"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace knb::testing
