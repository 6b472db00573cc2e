/*
 * Exercises dispatch_page_command against the fake window shell. Each send builds an Invocation
 * from a command name, a JSON payload, a caller web view and a script world. It collects every
 * reply through the resolve callback into a Sent record, while FakeApp writes each platform action
 * into app.calls as a short text such as "badge main 2" or "log ...". The fixture owns one FakeApp
 * with a "main" window already on the portal's start page, so the caller check passes unless a
 * test moves current_url. Most tests are tables run by run_cases, which clears app.calls before
 * each row so every row is judged on its own.
 */
#include "bridge/dispatch.h"

#include <gtest/gtest.h>

#include "bridge/commands.h"
#include "build_settings.h"
#include "fake/fake_shell.h"

namespace knb {
namespace {

using testing::FakeApp;
using testing::FakeWebView;

// Every address is built from the build settings, so the tables follow whatever portal and payment
// hosts the build carries; indexing PAYMENT_HOSTS up to 2 needs at least three payment hosts.
const std::string HOST(settings::PORTAL_HOST);
const std::string PORTAL = "https://" + HOST;
const std::string START = PORTAL + "/nimbo";
const std::string STRIPE = "https://" + std::string(settings::PAYMENT_HOSTS[0]);
const std::string PAYPAL = "https://" + std::string(settings::PAYMENT_HOSTS[1]);
const std::string PAYPAL_SANDBOX = "https://" + std::string(settings::PAYMENT_HOSTS[2]);
// Logged lines reach app.calls as "log " followed by the text, so these expected entries carry
// that prefix in front of the bridge's own line.
const std::string REFUSED_PAY = "log [bridge] TỪ CHỐI openPay: host không nằm trong danh sách thanh toán";
const std::string ODD_ACTION = "log [bridge] nmb_action lạ — bỏ qua";
// A manual update check: a task when the build carries an updater key, else the notice saying so.
const std::string CHECK_UPDATE_CALL =
    settings::UPDATER_PUBLIC_KEY.find_first_not_of(" \t\r\n") != std::string_view::npos
        ? "spawn_task"
        : "notify Tự cập nhật chưa bật";
// Expected for nmb_open_link whenever the code is absent or fails the shape check, e.g.
// "ABCD_1234" with an underscore where "ABCD-1234" is accepted.
const std::string BAD_CODE = "log [bridge] nmb_open_link: mã không đúng dạng — bỏ qua";

// A text that does not parse records a non-fatal failure naming it and yields a default Url, so
// the test goes on and fails on its later checks instead.
Url parse(const std::string& text) {
  auto url = url_parse(text);
  EXPECT_TRUE(url.has_value()) << text;
  return url.value_or(Url{});
}

// Each char goes through unsigned char before std::toupper, since passing a negative char value is
// undefined; the result lets a table check that payment hosts match regardless of letter case.
std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// The answer as one text: "null", "error", or "text:" followed by the reply.
struct Sent {
  // The return of dispatch_page_command: false means the name is not one of the bridge's commands
  // and is left to the window shell.
  bool handled = false;
  // Counts resolve calls; a handled command must answer exactly once, and an unhandled one not at
  // all.
  int answers = 0;
  std::string answer;
  // Kept apart from answer so tests can search the message for the argument and command it names.
  std::string error;
};

// One table row: name only labels failure output, and calls must equal app.calls exactly, order
// included.
struct Case {
  const char* name;
  const char* command;
  std::string payload;
  std::string answer;               // "null", "error" or "text:..."
  std::vector<std::string> calls;   // what reached the window shell, in order
};

class DispatchTest : public ::testing::Test {
 protected:
  // The query "?tab=vms" shows that a portal page with a query string still passes the caller
  // check.
  DispatchTest() { main->current_url = parse(START + "?tab=vms"); }

  // From the shell's own world unless told otherwise: the bodies below are the frame's to call.
  Sent send(const std::string& command, const std::string& payload, WebViewHandle caller = nullptr,
            ScriptWorld world = ScriptWorld::Shell) {
    // nlohmann::json::parse throws on invalid text, so every payload in the tables must be valid
    // JSON even when the command ignores it.
    Invocation call;
    call.command = command;
    call.payload.json = nlohmann::json::parse(payload);
    // A null caller stands for the main window, which lets most rows omit it.
    call.caller = caller ? caller : main;
    call.world = world;
    return send(call);
  }

  // Takes a prepared Invocation so tests can set fields the JSON overload cannot, such as
  // raw_bytes in place of JSON.
  Sent send(Invocation& call) {
    Sent sent;
    // The callback writes into the local Sent, so only replies given before dispatch_page_command
    // returns are seen here.
    call.resolve = [&](InvokeReply reply) {
      ++sent.answers;
      if (reply.error) {
        sent.answer = "error";
        sent.error = *reply.error;
      } else if (reply.value.is_null()) {
        sent.answer = "null";
      } else {
        sent.answer = "text:" + reply.value.get<std::string>();
      }
    };
    sent.handled = dispatch_page_command(app, call);
    return sent;
  }

  // Each case starts from an empty record; what reached the window shell must be exactly its list.
  void run_cases(const std::vector<Case>& cases, WebViewHandle caller = nullptr) {
    // Clearing app.calls before each row keeps one row's calls from leaking into the next row's
    // comparison.
    for (const Case& c : cases) {
      app.calls.clear();
      Sent sent = send(c.command, c.payload, caller);
      EXPECT_TRUE(sent.handled) << c.name;
      EXPECT_EQ(sent.answers, 1) << c.name;
      EXPECT_EQ(sent.answer, c.answer) << c.name;
      EXPECT_EQ(app.calls, c.calls) << c.name;
    }
  }

  // Members initialise in declaration order, so app exists before main is created from it by
  // add_window.
  FakeApp app;
  std::shared_ptr<FakeWebView> main = app.add_window("main");
};


TEST_F(DispatchTest, CommandsFromThePortal) {
  // The 7 subtracted is the length of "/pay?x=", so the address is exactly 2048 bytes:
  // STRIPE.size() + 7 + (2048 - STRIPE.size() - 7). The row that appends one more 'a' is refused,
  // which puts the limit at 2048 inclusive.
  const std::string long_pay = STRIPE + "/pay?x=" + std::string(2048 - STRIPE.size() - 7, 'a');
  ASSERT_EQ(long_pay.size(), 2048u);
  // An absent or null url is a silent no-op with no call, while an empty or non-address text is
  // refused with the log line. Badge counts clamp into 0..9999 even at the int64 extremes, and
  // only an exact lowercase action name is accepted.
  const std::vector<Case> cases = {
      // Notifications: absent and null alike give the defaults; "path" is read but plays no part.
      {"notify without members", "ruvo_notify", R"({})", "null", {"notify KELU Nimbo"}},
      {"notify with nulls", "ruvo_notify", R"({"title":null,"body":null,"path":null})", "null", {"notify KELU Nimbo"}},
      {"notify with a path", "ruvo_notify", R"({"title":"Hóa đơn","body":"b","path":"/billing"})", "null",
       {"notify Hóa đơn"}},
      {"notify with extra members", "ruvo_notify", R"({"title":"T","icon":5})", "null", {"notify T"}},
      // Badge: clamped to 0..9999, 0 clears; the badge is the main window's.
      {"badge without count", "ruvo_badge", R"({})", "null", {"badge main none"}},
      {"badge null", "ruvo_badge", R"({"count":null})", "null", {"badge main none"}},
      {"badge -3", "ruvo_badge", R"({"count":-3})", "null", {"badge main none"}},
      {"badge 0", "ruvo_badge", R"({"count":0})", "null", {"badge main none"}},
      {"badge 1", "ruvo_badge", R"({"count":1})", "null", {"badge main 1"}},
      {"badge 9999", "ruvo_badge", R"({"count":9999})", "null", {"badge main 9999"}},
      {"badge 10000", "ruvo_badge", R"({"count":10000})", "null", {"badge main 9999"}},
      {"badge int64 max", "ruvo_badge", R"({"count":9223372036854775807})", "null", {"badge main 9999"}},
      {"badge int64 min", "ruvo_badge", R"({"count":-9223372036854775808})", "null", {"badge main none"}},
      // Print: the calling web view; a raw-bytes payload does not matter to a command without arguments.
      {"print", "ruvo_print", R"({"ignored":1})", "null", {"print main"}},
      // Payment pages: only https on one of the payment hosts, handed on exactly as received.
      {"pay card checkout", "ruvo_open_pay", R"({"url":")" + STRIPE + R"(/c/pay/cs_1#frag"})", "null",
       {"open " + STRIPE + "/c/pay/cs_1#frag"}},
      {"pay wallet live", "ruvo_open_pay", R"({"url":")" + PAYPAL + R"(/checkoutnow?token=T"})", "null",
       {"open " + PAYPAL + "/checkoutnow?token=T"}},
      {"pay wallet sandbox", "ruvo_open_pay", R"({"url":")" + PAYPAL_SANDBOX + R"(/x"})", "null",
       {"open " + PAYPAL_SANDBOX + "/x"}},
      {"pay host in capitals", "ruvo_open_pay", R"({"url":"https://)" + upper(std::string(settings::PAYMENT_HOSTS[0])) + R"(/p"})",
       "null", {"open https://" + upper(std::string(settings::PAYMENT_HOSTS[0])) + "/p"}},
      {"pay explicit port", "ruvo_open_pay", R"({"url":")" + STRIPE + R"(:8443/p"})", "null",
       {"open " + STRIPE + ":8443/p"}},
      {"pay 2048 bytes", "ruvo_open_pay", R"({"url":")" + long_pay + R"("})", "null", {"open " + long_pay}},
      {"pay 2049 bytes", "ruvo_open_pay", R"({"url":")" + long_pay + R"(a"})", "null", {REFUSED_PAY}},
      {"pay http", "ruvo_open_pay", R"({"url":"http://)" + std::string(settings::PAYMENT_HOSTS[0]) + R"(/p"})", "null",
       {REFUSED_PAY}},
      {"pay look-alike suffix", "ruvo_open_pay", R"({"url":")" + STRIPE + R"(.evil.example/p"})", "null", {REFUSED_PAY}},
      {"pay look-alike prefix", "ruvo_open_pay",
       R"({"url":"https://evil)" + std::string(settings::PAYMENT_HOSTS[0]) + R"(/p"})", "null", {REFUSED_PAY}},
      {"pay trailing dot", "ruvo_open_pay", R"({"url":")" + STRIPE + R"(./p"})", "null", {REFUSED_PAY}},
      {"pay host in the path", "ruvo_open_pay", R"({"url":"https://evil.example/)" +
       std::string(settings::PAYMENT_HOSTS[0]) + R"("})", "null", {REFUSED_PAY}},
      {"pay the portal", "ruvo_open_pay", R"({"url":")" + START + R"("})", "null", {REFUSED_PAY}},
      {"pay not an address", "ruvo_open_pay", R"({"url":"checkout"})", "null", {REFUSED_PAY}},
      {"pay empty text", "ruvo_open_pay", R"({"url":""})", "null", {REFUSED_PAY}},
      {"pay without url", "ruvo_open_pay", R"({})", "null", {}},
      {"pay url null", "ruvo_open_pay", R"({"url":null})", "null", {}},
      // Actions.
      {"home", "nmb_action", R"({"action":"home"})", "null", {"navigate main " + START}},
      {"mail support", "nmb_action", R"({"action":"mail_support"})", "null",
       {"open mailto:" + std::string(settings::SUPPORT_EMAIL) + "?subject=KELU%20Nimbo%20app"}},
      // The sign-out script goes to the main window and its waiting thread starts.
      {"logout_wipe", "nmb_action", R"({"action":"logout_wipe"})", "null", {"script main", "thread"}},
      {"check_update", "nmb_action", R"({"action":"check_update"})", "null", {CHECK_UPDATE_CALL}},
      {"Home in another case", "nmb_action", R"({"action":"Home"})", "null", {ODD_ACTION}},
      {"empty action", "nmb_action", R"({"action":""})", "null", {ODD_ACTION}},
      {"no action", "nmb_action", R"({})", "null", {ODD_ACTION}},
      {"action null", "nmb_action", R"({"action":null})", "null", {ODD_ACTION}},
      // Device links (the picture itself is checked in the device-link tests).
      {"qr without code", "nmb_qr", R"({})", "text:", {}},
      {"qr malformed code", "nmb_qr", R"({"code":"abcd-1234"})", "text:", {}},
      {"open link", "nmb_open_link", R"({"code":"ABCD-1234"})", "null", {"open " + PORTAL + "/link?code=ABCD-1234"}},
      {"open link without code", "nmb_open_link", R"({})", "null", {BAD_CODE}},
      {"open link malformed code", "nmb_open_link", R"({"code":"ABCD_1234"})", "null", {BAD_CODE}},
  };
  // The default caller is main on START, so every row here passes the caller check.
  run_cases(cases);
}

// A script of the portal's page may send what the desktop interface sends, and nothing of the
// frame's: every frame command from the page's world is rejected before its arguments are read.
TEST_F(DispatchTest, ThePagesWorldReachesOnlyTheDesktopInterface) {
  // Rows need no name: failure output is labelled by command and payload instead.
  struct WorldCase {
    std::string command;
    std::string payload;
    std::string answer;
    std::vector<std::string> calls;
  };
  // The ruvo_ rows behave exactly as from the shell's world. Every nmb_ row answers "error" with
  // no call, even {"action":7}, which the shell's world would reject as a malformed argument; so
  // the world check runs before any argument is read.
  const std::vector<WorldCase> cases = {
      {"ruvo_notify", R"({"title":"T"})", "null", {"notify T"}},
      {"ruvo_badge", R"({"count":2})", "null", {"badge main 2"}},
      {"ruvo_print", R"({})", "null", {"print main"}},
      {"ruvo_open_pay", R"({"url":")" + STRIPE + R"(/p"})", "null", {"open " + STRIPE + "/p"}},
      {"nmb_action", R"({"action":"logout_wipe"})", "error", {}},
      {"nmb_action", R"({"action":"mail_support"})", "error", {}},
      {"nmb_action", R"({"action":"check_update"})", "error", {}},
      {"nmb_action", R"({"action":"home"})", "error", {}},
      {"nmb_action", R"({"action":7})", "error", {}},
      {"nmb_open_link", R"({"code":"ABCD-1234"})", "error", {}},
      {"nmb_qr", R"({"code":"ABCD-1234"})", "error", {}},
  };
  for (const WorldCase& c : cases) {
    app.calls.clear();
    Sent sent = send(c.command, c.payload, nullptr, ScriptWorld::Page);
    EXPECT_TRUE(sent.handled) << c.command << " " << c.payload;
    EXPECT_EQ(sent.answers, 1) << c.command << " " << c.payload;
    EXPECT_EQ(sent.answer, c.answer) << c.command << " " << c.payload;
    EXPECT_EQ(app.calls, c.calls) << c.command << " " << c.payload;
  }
  // Confirms that the rejected logout_wipe row did not send its script to the main window, beyond
  // app.calls staying empty.
  EXPECT_EQ(main->scripts.size(), 0u) << "no sign-out script ran";
}

TEST_F(DispatchTest, MalformedArgumentAnswersTheCallAndNothingElseRuns) {
  // The caller's address cannot be read: a caller check that ran would write its line.
  main->current_url = Error{"gone"};
  // Every row answers "error" with no calls at all, not even the address-read log line, so
  // argument reading comes before the caller check. Badge counts must be integral JSON numbers
  // within int64: 2.0 and 1e20 are refused, as is 9223372036854775808, one above the int64
  // maximum.
  const std::vector<Case> cases = {
      {"numeric title", "ruvo_notify", R"({"title":5})", "error", {}},
      {"numeric body", "ruvo_notify", R"({"body":5})", "error", {}},
      {"numeric path", "ruvo_notify", R"({"title":"T","path":5})", "error", {}},
      {"count 2.5", "ruvo_badge", R"({"count":2.5})", "error", {}},
      {"count 2.0", "ruvo_badge", R"({"count":2.0})", "error", {}},
      {"count 1e20", "ruvo_badge", R"({"count":1e20})", "error", {}},
      {"count beyond int64", "ruvo_badge", R"({"count":9223372036854775808})", "error", {}},
      {"count as text", "ruvo_badge", R"({"count":"3"})", "error", {}},
      {"url not text", "ruvo_open_pay", R"({"url":5})", "error", {}},
      {"action not text", "nmb_action", R"({"action":["home"]})", "error", {}},
      {"qr code not text", "nmb_qr", R"({"code":1234})", "error", {}},
      {"link code not text", "nmb_open_link", R"({"code":{}})", "error", {}},
  };
  run_cases(cases);
}

TEST_F(DispatchTest, FirstMalformedArgumentInReadingOrderIsTheOneReported) {
  // Members are read in the order title, body, path, whatever their order in the JSON text, so
  // title is reported although it comes last here.
  Sent sent = send("ruvo_notify", R"({"path":1,"body":2,"title":3})");
  EXPECT_EQ(sent.answer, "error");
  EXPECT_NE(sent.error.find("title"), std::string::npos) << sent.error;
  EXPECT_NE(sent.error.find("ruvo_notify"), std::string::npos) << sent.error;
  // With title valid, body is reported although path comes first in the text.
  sent = send("ruvo_notify", R"({"title":"ok","path":1,"body":2})");
  EXPECT_NE(sent.error.find("body"), std::string::npos) << sent.error;
}

TEST_F(DispatchTest, RawBytesAreAnArgumentErrorOnlyForCommandsWithArguments) {
  // A raw-bytes payload is an argument error for each of these six commands, and nothing reaches
  // the shell.
  for (const char* command : {"nmb_qr", "ruvo_notify", "nmb_action", "ruvo_badge", "ruvo_open_pay", "nmb_open_link"}) {
    // resolve is left null here because send fills it in before dispatching.
    Invocation call{command, {}, main, nullptr, ScriptWorld::Shell};
    call.payload.raw_bytes = std::string("\x01\x02", 2);
    app.calls.clear();
    Sent sent = send(call);
    EXPECT_EQ(sent.answer, "error") << command;
    EXPECT_TRUE(app.calls.empty()) << command;
  }
  // The world is omitted, so it takes the Invocation's default; ruvo_print reads no arguments, so
  // its raw bytes are accepted.
  Invocation print{"ruvo_print", {}, main, nullptr};
  print.payload.raw_bytes = std::string("x");
  EXPECT_EQ(send(print).answer, "null");
  // Checked through the fake's counter as well, showing the print really ran rather than only
  // answering.
  EXPECT_EQ(main->prints, 1);
}

TEST_F(DispatchTest, CallerNoLongerOnThePortalGetsTheNormalAnswerAndNothingHappens) {
  // Valid and invalid payloads alike: off the portal, even a refused pay address or a bad link
  // code writes no log line.
  const std::vector<std::pair<std::string, std::string>> commands = {
      {"ruvo_notify", R"({"title":"T"})"},  {"ruvo_badge", R"({"count":3})"},
      {"ruvo_print", R"({})"},              {"ruvo_open_pay", R"({"url":")" + STRIPE + R"(/p"})"},
      {"ruvo_open_pay", R"({"url":"x"})"},  {"nmb_action", R"({"action":"home"})"},
      {"nmb_action", R"({"action":"??"})"}, {"nmb_open_link", R"({"code":"ABCD-1234"})"},
      {"nmb_open_link", R"({"code":"bad"})"}, {"nmb_qr", R"({"code":"ABCD-1234"})"},
  };
  // Each place fails the caller check in one way: another host, plain http, a non-default port,
  // the console host, the portal host as a prefix of another host, the shell's own offline page,
  // and about:blank.
  const std::string places[] = {
      "https://evil.example/nimbo", "http://" + HOST + "/nimbo", PORTAL + ":8443/nimbo",
      "https://" + std::string(settings::CONSOLE_HOST) + "/", "https://" + HOST + ".evil.example/",
      "knbshell://knbshell.localhost/offline.html", "about:blank",
  };
  for (const std::string& place : places) {
    main->current_url = parse(place);
    for (const auto& [command, payload] : commands) {
      app.calls.clear();
      Sent sent = send(command, payload);
      // The answer stays what a portal caller would get, "text:" for nmb_qr and "null" for the
      // rest, so the page cannot tell it was ignored.
      EXPECT_EQ(sent.answer, command == "nmb_qr" ? "text:" : "null") << place << " " << command;
      EXPECT_TRUE(app.calls.empty()) << place << " " << command << ": " << ::testing::PrintToString(app.calls);
    }
  }
}

// An unreadable caller address writes one log line and then acts like a caller off the portal:
// normal answer, nothing else.
TEST_F(DispatchTest, UnreadableCallerAddressIsLoggedAndTheAnswerStaysNormal) {
  main->current_url = Error{"web view closed"};
  const std::string line = "log [bridge] không đọc được url webview: web view closed";
  const std::vector<Case> cases = {
      {"notify", "ruvo_notify", R"({})", "null", {line}},
      {"print", "ruvo_print", R"({})", "null", {line}},
      {"pay without url", "ruvo_open_pay", R"({})", "null", {line}},
      {"qr", "nmb_qr", R"({"code":"ABCD-1234"})", "text:", {line}},
  };
  run_cases(cases);
}

// Names are matched exactly, case and trailing space included, and a name outside the seven gets
// handled=false with no answer, leaving the reply to the window shell.
TEST_F(DispatchTest, NamesOutsideTheSevenAreLeftToTheWindowShellUnanswered) {
  for (const char* command : {"Ruvo_print", "RUVO_BADGE", "ruvo_print ", "ruvo_unknown", "", "plugin:opener|open_url"}) {
    Sent sent = send(command, R"({})");
    EXPECT_FALSE(sent.handled) << command;
    EXPECT_EQ(sent.answers, 0) << command;
  }
  EXPECT_TRUE(app.calls.empty());
}

// Limits count characters: 150 three-byte characters are cut to 120, i.e. 360 bytes, and 450 ASCII
// bytes to 400. Cutting by bytes would give 120 bytes, forty characters.
TEST_F(DispatchTest, NotificationTextIsCutByCharactersNotBytes) {
  std::string title;
  for (int i = 0; i < 150; ++i) title += "ệ";  // three bytes each
  std::string body(450, 'b');
  send("ruvo_notify", nlohmann::json({{"title", title}, {"body", body}}).dump());
  ASSERT_EQ(app.notifications.size(), 1u);
  EXPECT_EQ(app.notifications[0].first, title.substr(0, 120 * 3));
  EXPECT_EQ(app.notifications[0].second, std::string(400, 'b'));
  send("ruvo_notify", R"({})");
  ASSERT_EQ(app.notifications.size(), 2u);
  // With no title or body, the notification gets the default title and an empty body.
  EXPECT_EQ(app.notifications[1], std::make_pair(std::string("KELU Nimbo"), std::string()));
}

// Badge and home go to the main window whichever window calls, while print goes to the calling web
// view, "other" here.
TEST_F(DispatchTest, BadgeAndHomeActOnTheMainWindowWhoeverCalls) {
  auto other = app.add_window("other");
  other->current_url = parse(START);
  send("ruvo_badge", R"({"count":4})", other);
  send("nmb_action", R"({"action":"home"})", other);
  send("ruvo_print", R"({})", other);
  EXPECT_EQ(app.calls, (std::vector<std::string>{"badge main 4", "navigate main " + START, "print other"}));
}

// A failing badge or print is logged after the attempted call, with the same line for setting and
// clearing; a failed navigation is recorded but not logged.
TEST_F(DispatchTest, MissingMainWindowOrFailingPlatformCalls) {
  main->fail_badge = Error{"no launcher"};
  main->fail_print = Error{"no printer"};
  main->fail_navigate = Error{"cancelled"};
  const std::vector<Case> failing = {
      {"badge fails", "ruvo_badge", R"({"count":2})", "null", {"badge main 2", "log [bridge] không đặt được badge: no launcher"}},
      {"clear fails", "ruvo_badge", R"({})", "null", {"badge main none", "log [bridge] không đặt được badge: no launcher"}},
      {"print fails", "ruvo_print", R"({})", "null", {"print main", "log [bridge] không mở được hộp in: no printer"}},
      {"home fails silently", "nmb_action", R"({"action":"home"})", "null", {"navigate main " + START}},
  };
  run_cases(failing);

  // A caller on the portal that is not the main window, with no main window left.
  auto other = app.add_window("other");
  // The caller must be on the portal so the rows reach the main-window lookup rather than stopping
  // at the caller check.
  other->current_url = parse(START);
  // Removing main from the fake's window map makes the main-window lookup fail.
  app.windows.erase("main");
  const std::vector<Case> missing = {
      {"badge without main window", "ruvo_badge", R"({"count":2})", "null", {}},
      {"home without main window", "nmb_action", R"({"action":"home"})", "null", {}},
  };
  // With no main window, badge and home answer normally and record nothing, not even a log line.
  run_cases(missing, other);
}

}  // namespace
}  // namespace knb
