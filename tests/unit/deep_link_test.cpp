// Deep links: the route table and every refusal, the service's event and its payload, the
// command line and second starts, all through the recording fake.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "deeplink/deep_link.h"
#include "deeplink/deep_link_routes.h"
#include "fake/fake_shell.h"
#include "lib/setup.h"
#include "nav/addresses.h"
#include "nav/main_window_focus.h"
#include "platform/deep_link_service.h"

namespace knb::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The exact log line written for each refused link; tests compare whole log entries against it, so
// its wording must match what handle_deep_link_args writes.
const std::string REFUSED = "[deeplink] TỪ CHỐI deep link không hợp lệ";
// The program path that opens the argument lists given to the service and to the second-start
// handler; the route table also checks that it is ignored when passed as a link.
const std::string PROGRAM = "/opt/kelu-nimbo/kelu-nimbo";

// What one link given as an argument does: the page it opens (an absolute address), the refusal
// line, or nothing at all.
enum class Outcome { Opens, Refused, Ignored };
// One row of the route table: the link text, what it must do, and, only for Opens, the expected
// path.
struct LinkCase {
  const char* link;
  Outcome outcome;
  // Left empty by refused and ignored, which never read it.
  const char* path = "";  // for Opens: the path after the portal origin
};

// Builds a row that must navigate to portal_origin() plus the given path.
LinkCase opens(const char* link, const char* path) { return {link, Outcome::Opens, path}; }
// Refused and ignored rows keep the default empty path.
LinkCase refused(const char* link) { return {link, Outcome::Refused}; }
LinkCase ignored(const char* link) { return {link, Outcome::Ignored}; }

// Parameterised over LinkCase, so each row of the table runs as its own test.
class DeepLinkRoutes : public ::testing::TestWithParam<LinkCase> {};

// Each kind of outcome is told apart by three observations together: the navigations, the log and
// whether the hidden window was shown.
TEST_P(DeepLinkRoutes, OpenTheirPageOrAreRefusedWithOneLine) {
  const LinkCase& c = GetParam();
  FakeApp app;
  auto main = app.add_window("main");
  // Hidden first, so that visibility afterwards tells whether the link brought the window forward.
  main->visible = false;
  // A single-entry argument list with no program path ahead of the link.
  handle_deep_link_args(app, {c.link});
  switch (c.outcome) {
    case Outcome::Opens:
      // The address is always portal_origin() plus the mapped path, so nothing of the link's own
      // host reaches the window.
      EXPECT_THAT(main->navigations, ElementsAre(portal_origin() + c.path));
      EXPECT_THAT(app.log, IsEmpty());
      EXPECT_TRUE(main->visible) << "a link brings the window back from the tray";
      break;
    case Outcome::Refused:
      EXPECT_THAT(main->navigations, IsEmpty());
      // A refusal writes exactly one line and leaves the window hidden.
      EXPECT_THAT(app.log, ElementsAre(REFUSED));
      EXPECT_FALSE(main->visible);
      break;
    case Outcome::Ignored:
      EXPECT_THAT(main->navigations, IsEmpty());
      // Ignored differs from refused only in writing no line.
      EXPECT_THAT(app.log, IsEmpty());
      EXPECT_FALSE(main->visible);
      break;
  }
}

// With the 64 characters below, LINK_64 is the longest id segment that opens; LINK_71 adds one
// character and is refused.
const std::string SIXTY_FOUR(64, 'a');
const std::string LINK_64 = "kelu://vm/" + SIXTY_FOUR;
const std::string PATH_64 = "/nimbo/" + SIXTY_FOUR;
const std::string LINK_65 = "kelu://vm/" + SIXTY_FOUR + "b";

// The rows show the rules: the scheme is matched without case but the host is not ("VM" is
// refused); empty segments are skipped ("vm//a1/" opens a1); home, inbox and billing take no
// segment and ignore their query, and a "to" on home is not read; plugin needs two or three
// segments, keeps only the first and still checks the others ("b.c" refuses); and a raw "#top" in
// open is a fragment and is dropped, while "%23top" inside "to" arrives decoded as "#top".
INSTANTIATE_TEST_SUITE_P(
    Routes, DeepLinkRoutes,
    ::testing::Values(
        // The short routes, and the segment counts each allows.
        opens("kelu://vm/a1", "/nimbo/a1"), opens("KELU://vm/a1", "/nimbo/a1"), refused("kelu://VM/a1"),
        refused("kelu://vm"), refused("kelu://vm/"), refused("kelu://vm/a/b"), opens("kelu://vm//a1/", "/nimbo/a1"),
        opens("kelu://vm/A-b_9", "/nimbo/A-b_9"), opens(LINK_64.c_str(), PATH_64.c_str()), refused(LINK_65.c_str()),
        opens("kelu://chat/s1", "/nimbo/s1?tab=chat"), opens("kelu://chat/s1/t2", "/nimbo/s1?tab=chat&sid=t2"),
        refused("kelu://chat/s1/t2/u3"), refused("kelu://chat"), opens("kelu://home", "/nimbo"),
        opens("kelu://inbox", "/nimbo"), opens("kelu://billing", "/billing"), opens("kelu://home?to=/vms/1", "/nimbo"),
        opens("kelu://billing?x=1#y", "/billing"), refused("kelu://home/x"), refused("kelu://inbox/x"),
        refused("kelu://billing/42"), opens("kelu://plugin/a/b", "/nimbo/a?tab=apps"),
        opens("kelu://plugin/a/b/c", "/nimbo/a?tab=apps"), refused("kelu://plugin/a"), refused("kelu://plugin/a/b/c/d"),
        refused("kelu://plugin/a/b.c"), refused("kelu://unknown/a1"), refused("kelu://"), refused("kelu:vm/a1"),
        refused("kelu:///vm/a1"), opens("kelu://vm/a1?tab=x#top", "/nimbo/a1"),
        // Segments that are no safe identifier, however they are written.
        refused("kelu://vm/a.b"), refused("kelu://vm/a%20b"), refused("kelu://vm/a b"), refused("kelu://vm/a%2Fb"),
        refused("kelu://vm/%2e%2e"), refused("kelu://vm/a1%00"), refused("kelu://vm/é"), refused("kelu://vm/~a"),
        refused("kelu://vm/a1\\"), refused("kelu://vm/a1\"--x"), refused("kelu://vm/a1 --gapplication-service"),
        refused("kelu://vm/..") /* the parser leaves no segment */,
        opens("kelu://vm/x/../a1", "/nimbo/a1") /* dot segments are resolved by the parser first */,
        // Hosts as the parser gives them: letter case kept, anything else encoded or refused.
        refused("kelu://vm./a1"), refused("kelu://v%6D/a1"), refused("kelu://vм/a1"), refused("kelu://xn--vm-/a1"),
        refused("kelu://vm@evil.example/a1"), ignored("kelu://vm\\a1") /* no address: a forbidden host code point */,
        // User-info and a port are never part of the target: it is composed from the portal host alone.
        opens("kelu://user:pw@vm/a1", "/nimbo/a1"), opens("kelu://evil.example@vm/a1", "/nimbo/a1"),
        opens("kelu://vm:8443/a1", "/nimbo/a1"),
        // Return paths.
        opens("kelu://open?to=%2Fbilling%2F42", "/billing/42"), opens("kelu://return/anything?x=1&to=/vms/7", "/vms/7"),
        opens("kelu://open?to=/billing?deposit=1&tab=x", "/billing?deposit=1&tab=x"),
        opens("kelu://open/a.b/../c?to=/dashboard", "/dashboard"), opens("kelu://open?to=/account#top", "/account"),
        opens("kelu://open?to=/nimbo/a1%23top", "/nimbo/a1#top"), refused("kelu://open?to=/billing&x=1"),
        refused("kelu://open"), refused("kelu://open?x=1"), refused("kelu://open#to=/billing"), refused("kelu://open?"),
        refused("kelu://open?to="), refused("kelu://open?xto=/billing"), refused("kelu://open?to=/billing/%252e%252e/x"),
        refused("kelu://open?to=/billing%2F..%2F..%2Fx"), refused("kelu://open?to=%252Fbilling"),
        refused("kelu://open?to=//evil.example/billing"), refused("kelu://open?to=https://evil.example/billing"),
        refused("kelu://open?to=/billing@evil.example"), refused("kelu://open?to=/billing\\..\\x"),
        refused("kelu://open?to=/billing%0a"), refused("kelu://open?to=/Billing"), refused("kelu://open?to=/billingx"),
        refused("kelu://open?to=/"), refused("kelu://open?to=evil.example/billing"),
        refused("kelu://open?to=/vms/..%2f..%2fx"), refused("kelu://return?to=/vms/%2E%2E/x"),
        // Not ours: ignored without a line; and texts that are no address at all.
        ignored("https://my.kelu.net/nimbo"), ignored("kelux://vm/a1"), ignored("--kelu://vm/a1"), ignored("vm/a1"),
        ignored(PROGRAM.c_str()), ignored("")));

// Checks the mapping itself: whatever host, port or credentials a link carries, the composed
// target must parse as a portal address without any of them, as with "user:pw@vm:99".
TEST(DeepLinkMapping, AnAcceptedLinkNeverCarriesItsOwnHostPortOrUserInfo) {
  for (const char* text : {"kelu://user:pw@vm:99/a1", "kelu://chat/s1/t2", "kelu://open?to=/vms/1"}) {
    auto link = url_parse(text);
    ASSERT_TRUE(link) << text;
    // map_deep_link turns a parsed link into a kind plus a path relative to the portal origin;
    // only Kind::Target carries a path.
    DeepLinkMapping mapping = map_deep_link(*link);
    ASSERT_EQ(mapping.kind, DeepLinkMapping::Kind::Target) << text;
    auto target = url_parse(portal_origin() + mapping.path);
    ASSERT_TRUE(target);
    EXPECT_TRUE(is_portal_url(*target)) << target->href();
    EXPECT_FALSE(target->has_credentials());
    EXPECT_FALSE(target->port);
  }
}

// A link shows, unminimizes and focuses the main window, in that order, before navigating it.
TEST(DeepLink, BringsTheMainWindowForwardInOrderThenNavigates) {
  FakeApp app;
  app.add_window("main");
  handle_deep_link_args(app, {"kelu://vm/a1"});
  EXPECT_THAT(app.calls, ElementsAre("show main", "unminimize main", "focus main", "navigate main " + portal_origin() +
                                                                                       "/nimbo/a1"));
}

// Each of the three bring-forward steps fails here, yet the navigation still happens and none of
// these failures writes a line.
TEST(DeepLink, FailuresToShowRestoreOrFocusDoNotStopTheNavigation) {
  FakeApp app;
  auto main = app.add_window("main");
  main->fail_show = Error{"gone"};
  main->fail_unminimize = Error{"no"};
  main->fail_focus = Error{"refused by the window manager"};
  handle_deep_link_args(app, {"kelu://billing"});
  EXPECT_THAT(main->navigations, ElementsAre(portal_origin() + "/billing"));
  EXPECT_THAT(app.log, IsEmpty());
}

TEST(DeepLink, AFailedNavigationWritesItsLine) {
  FakeApp app;
  // Only a failing navigation is logged, with its error text after the prefix.
  app.add_window("main")->fail_navigate = Error{"the window does not exist"};
  handle_deep_link_args(app, {"kelu://home"});
  EXPECT_THAT(app.log, ElementsAre("[deeplink] không điều hướng được: the window does not exist"));
}

// With no window named "main", an accepted link does nothing and writes nothing.
TEST(DeepLink, WithoutAMainWindowNothingHappens) {
  FakeApp app;
  app.add_window("console-1");
  // The refused link is checked before any window is looked up, so it still writes its line.
  handle_deep_link_args(app, {"kelu://vm/a1", "kelu://vm/a.b"});
  // The accepted link finds no window and is silent; the refused one still says so.
  EXPECT_THAT(app.log, ElementsAre(REFUSED));
  // No other window is used in place of the main one.
  EXPECT_THAT(app.window("console-1")->navigations, IsEmpty());
}

// Text that is no address and addresses of other schemes are skipped silently; the links around
// them keep their order.
TEST(DeepLink, ArgumentsAreHandledInOrderAndTheOthersSkipped) {
  FakeApp app;
  auto main = app.add_window("main");
  handle_deep_link_args(app, {"kelu://billing", "not an address", "https://my.kelu.net/x", "kelu://vm/a1"});
  EXPECT_THAT(main->navigations, ElementsAre(portal_origin() + "/billing", portal_origin() + "/nimbo/a1"));
  EXPECT_THAT(app.log, IsEmpty());
}

// The deep-link service's rule: exactly one address of a configured scheme after the program path.
TEST(DeepLinkService, RecognisesOnlyASingleLinkOfItsSchemes) {
  // Matching is against this list; the returned href has the scheme lower-cased but keeps the
  // host's letter case.
  const std::vector<std::string> schemes = {"kelu"};
  struct Case {
    std::vector<std::string> args;
    std::optional<std::string> link;
  } cases[] = {
      {{PROGRAM, "kelu://vm/a1"}, "kelu://vm/a1"},
      {{PROGRAM, "KELU://vm/a1"}, "kelu://vm/a1"},
      {{PROGRAM, "kelu://VM/a1"}, "kelu://VM/a1"},  // the service recognises; the shell refuses
      {{PROGRAM}, std::nullopt},
      {{}, std::nullopt},
      {{PROGRAM, "kelu://vm/a1", "kelu://billing"}, std::nullopt},
      {{PROGRAM, "https://my.kelu.net/nimbo"}, std::nullopt},
      {{PROGRAM, "not an address"}, std::nullopt},
      {{PROGRAM, "--", "kelu://vm/a1"}, std::nullopt},
  };
  // Each case gives one recognised link or nothing: an empty list, more than one link, a foreign
  // scheme, text that is no address, and a "--" before the link all give nullopt.
  for (const auto& c : cases) {
    std::optional<Url> link = deep_link_single_link(c.args, schemes);
    // ASSERT stops the loop at the first mismatch, printing the argument list that caused it.
    ASSERT_EQ(link.has_value(), c.link.has_value()) << ::testing::PrintToString(c.args);
    if (link) {
      EXPECT_EQ(link->href(), *c.link);
    }
  }
}

TEST(DeepLinkService, ThePayloadIsAJsonArrayOfTheAddresses) {
  // The parser percent-encodes the quote in the query as %22, so the payload holds no character
  // that JSON would need to escape.
  std::vector<Url> links = {*url_parse("kelu://vm/a1"), *url_parse("kelu://open?to=/billing\"x")};
  EXPECT_EQ(deep_link_event_payload(links), R"(["kelu://vm/a1","kelu://open?to=/billing%22x"])");
  // An empty list gives an empty JSON array.
  EXPECT_EQ(deep_link_event_payload({}), "[]");
}

// Each string of the array goes through the same handling as an argument, so the https entry is
// skipped and the others open in order.
TEST(DeepLinkEvent, HandlesEveryLinkOfTheArrayInOrder) {
  FakeApp app;
  auto main = app.add_window("main");
  on_deep_link_event(app, R"(["kelu://vm/a1", "https://example.com/", "kelu://billing"])");
  EXPECT_THAT(main->navigations, ElementsAre(portal_origin() + "/nimbo/a1", portal_origin() + "/billing"));
}

// Any payload that is not a flat JSON array of parsable addresses is dropped whole, even when its
// first element is a good link, and it writes no line.
TEST(DeepLinkEvent, APayloadThatIsNotAnArrayOfAddressesIsDroppedWhole) {
  for (const char* payload : {R"("kelu://vm/a1")", R"(["kelu://vm/a1", 3])", R"(["kelu://vm/a1", "no address"])",
                              R"({"url": "kelu://vm/a1"})", R"(["kelu://vm/a1")", "", "null", R"([["kelu://vm/a1"]])"}) {
    FakeApp app;
    auto main = app.add_window("main");
    on_deep_link_event(app, payload);
    EXPECT_THAT(main->navigations, IsEmpty()) << payload;
    EXPECT_THAT(app.log, IsEmpty()) << payload;
  }
}

// What one second start does to the running instance, as the recording fake saw it.
struct SecondStart {
  // The second-start fixture: a hidden main window whose deep-link event is wired to
  // on_deep_link_event, as setup wires it.
  FakeApp app;
  std::shared_ptr<FakeWebView> main = app.add_window("main");
  SecondStart() {
    main->visible = false;
    // Without this listener, what on_second_instance emits would reach no handler and the event
    // path would not show in the navigations.
    app.listen_app_event(std::string(DEEP_LINK_EVENT), [this](std::string payload) { on_deep_link_event(app, payload); });
    // Cleared so that tests see only the calls made by the second start.
    app.calls.clear();
  }
  // Passes the argument list with a fixed third argument to on_second_instance.
  void run(std::vector<std::string> args) { on_second_instance(app, std::move(args), "/home/user"); }
  // Counts exact matches of one recorded call string.
  size_t count(const std::string& call) const { return std::count(app.calls.begin(), app.calls.end(), call); }
};

// One link is emitted as an event, and that event is handled by the listener, and it is also found
// by the scan of the arguments, so it navigates twice.
TEST(SecondInstance, ASingleLinkIsHandledTwiceThroughTheEventAndTheScan) {
  SecondStart start;
  start.run({PROGRAM, "kelu://vm/a1"});
  std::string target = portal_origin() + "/nimbo/a1";
  EXPECT_THAT(start.main->navigations, ElementsAre(target, target));
  // The first call records the number of arguments taken, here the program path and the link.
  EXPECT_EQ(start.app.calls.front(), "take_arguments 2");
  EXPECT_EQ(start.count("emit deep-link://new-url [\"kelu://vm/a1\"]"), 1u);
  // Brought forward by each handling and once more at the end.
  EXPECT_THAT(std::vector<std::string>(start.app.calls.end() - 3, start.app.calls.end()),
              ElementsAre("show main", "unminimize main", "focus main"));
  // Three focuses: one for each handling of the link and one at the end of the second start.
  EXPECT_EQ(start.count("focus main"), 3u);
  EXPECT_TRUE(start.main->visible);
}

// A refused link is refused once through the event and once by the scan, and the final
// bring-forward still shows the window.
TEST(SecondInstance, ARefusedSingleLinkWritesItsLineTwiceAndStillBringsTheWindowForward) {
  SecondStart start;
  start.run({PROGRAM, "kelu://vm/a.b"});
  EXPECT_THAT(start.app.log, ElementsAre(REFUSED, REFUSED));
  EXPECT_THAT(start.main->navigations, IsEmpty());
  EXPECT_TRUE(start.main->visible);
}

// With two links the service recognises none, so nothing is emitted and only the scan handles
// them, once each.
TEST(SecondInstance, SeveralLinksAreHandledOnceEachInOrderByTheScanAlone) {
  SecondStart start;
  start.run({PROGRAM, "kelu://vm/a1", "kelu://billing"});
  EXPECT_THAT(start.main->navigations, ElementsAre(portal_origin() + "/nimbo/a1", portal_origin() + "/billing"));
  EXPECT_EQ(start.count("emit deep-link://new-url [\"kelu://vm/a1\"]"), 0u);
}

// With only the program path there is nothing to emit or scan; only the final bring-forward
// follows.
TEST(SecondInstance, WithoutArgumentsOnlyBringsTheWindowForward) {
  SecondStart start;
  start.run({PROGRAM});
  EXPECT_THAT(start.app.calls, ElementsAre("take_arguments 1", "show main", "unminimize main", "focus main"));
  EXPECT_THAT(start.app.log, IsEmpty());
}

// Without a main window the arguments are still taken and the link still emitted, but nothing is
// shown, focused or logged.
TEST(SecondInstance, WithoutAMainWindowNothingIsShownOrNavigated) {
  FakeApp app;
  on_second_instance(app, {PROGRAM, "kelu://vm/a1"}, "");
  EXPECT_THAT(app.calls, ElementsAre("take_arguments 2", "emit deep-link://new-url [\"kelu://vm/a1\"]"));
  EXPECT_THAT(app.log, IsEmpty());
}

TEST(OpenInMainWindow, BringsTheWindowForwardEvenWhenTheAddressDoesNotParse) {
  FakeApp app;
  auto main = app.add_window("main");
  main->visible = false;
  // The window is brought forward before the address is parsed, so text that does not parse still
  // shows it but leads to no navigate call.
  open_in_main_window(app, "not an address");
  EXPECT_THAT(app.calls, ElementsAre("show main", "unminimize main", "focus main"));
  open_in_main_window(app, start_url());
  EXPECT_THAT(main->navigations, ElementsAre(start_url()));
}

// Setup: the listener before the main window; the command line after it, without the program path.
TEST(SetupDeepLinks, TheCommandLineLinkOpensItsPageOnceTheMainWindowExists) {
  FakeApp app;
  // One accepted link, one foreign address and one refused link after the program path.
  app.args = {PROGRAM, "kelu://vm/a1", "https://example.com/", "kelu://vm/a.b"};
  ASSERT_TRUE(setup(app).ok());
  auto listen = std::find(app.calls.begin(), app.calls.end(), "listen deep-link://new-url");
  // The window build is matched by prefix, since rfind at position 0 succeeds only when the call
  // starts with "build_window main".
  auto build = std::find_if(app.calls.begin(), app.calls.end(),
                            [](const std::string& c) { return c.rfind("build_window main", 0) == 0; });
  ASSERT_NE(listen, app.calls.end());
  // The listener must be registered before the main window is built.
  EXPECT_LT(listen, build);
  EXPECT_THAT(app.window("main")->navigations, ElementsAre(portal_origin() + "/nimbo/a1"));
  // Only the refused link writes a line; the foreign address is skipped silently.
  EXPECT_EQ(std::count(app.log.begin(), app.log.end(), REFUSED), 1);
  // The event listener opens what the service emits.
  ASSERT_EQ(app.app_event_handlers["deep-link://new-url"].size(), 1u);
  app.app_event_handlers["deep-link://new-url"][0](R"(["kelu://billing"])");
  EXPECT_EQ(app.window("main")->navigations.back(), portal_origin() + "/billing");
}

}  // namespace
}  // namespace knb::testing
