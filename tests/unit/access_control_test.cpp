#include "platform/access_control.h"

#include <gtest/gtest.h>

#include "build_settings.h"
#include "config/access_tables.h"
#include "config/context.h"

namespace knb {
namespace {

const std::string HOST(settings::PORTAL_HOST);
const std::string ORIGIN = "https://" + HOST;

Url parse(const std::string& text) {
  auto url = url_parse(text);
  EXPECT_TRUE(url.has_value()) << text;
  return url.value_or(Url{});
}

// ---- Address patterns --------------------------------------------------------------------------

TEST(UrlPatternTest, PortalPatternReadsAsTheRuleTheCheckApplies) {
  auto pattern = url_pattern_compile(ORIGIN + "/*");
  ASSERT_TRUE(pattern.ok()) << pattern.error().message;
  const std::pair<std::string, bool> cases[] = {
      {ORIGIN + "/", true},
      {ORIGIN, true},
      {ORIGIN + "/nimbo", true},
      {ORIGIN + "/billing/invoices/42", true},
      {ORIGIN + "/nimbo?view=vms", true},
      {ORIGIN + "/nimbo#top", true},
      {ORIGIN + "/?a=1&b=2#x", true},
      {ORIGIN + ":443/nimbo", true},  // the default port is the same address
      {"HTTPS://" + HOST + "/x", true},
      {"https://" + std::string(1, static_cast<char>(std::toupper(HOST[0]))) + HOST.substr(1) + "/", true},
      {"https://user:pass@" + HOST + "/", true},  // no user in the pattern reads as any user
      {ORIGIN + ":8443/nimbo", false},
      {ORIGIN + ":80/", false},
      {"http://" + HOST + "/nimbo", false},
      {"wss://" + HOST + "/", false},
      {"https://" + HOST + "./nimbo", false},
      {"https://" + std::string(settings::CONSOLE_HOST) + "/", false},
      {"https://sub." + HOST + "/", false},
      {"https://" + HOST + ".evil.example/", false},
      {"https://evil.example/" + HOST + "/", false},
      {"https://evil.example/?u=" + ORIGIN, false},
      {"knbshell://localhost/offline.html", false},
      {"about:blank", false},
  };
  for (const auto& [url, expected] : cases) EXPECT_EQ(url_pattern_test(parse(url), *pattern), expected) << url;
}

TEST(UrlPatternTest, CompiledFormIsCanonical) {
  struct Case {
    const char* source;
    const char* protocol;
    const char* hostname;
    const char* port;
  };
  const Case cases[] = {
      {"https://My.Example.NET/*", "https", "my.example.net", ""},
      {"HTTPS://example.net/*", "https", "example.net", ""},
      {"https://example.net:443/*", "https", "example.net", ""},
      {"https://example.net:8443/*", "https", "example.net", "8443"},
      {"http://example.net:80", "http", "example.net", ""},
      {"knbshell://localhost/*", "knbshell", "localhost", ""},
  };
  for (const auto& c : cases) {
    auto p = url_pattern_compile(c.source);
    ASSERT_TRUE(p.ok()) << c.source << ": " << p.error().message;
    EXPECT_EQ(p->source(), c.source);
    EXPECT_EQ(p->compiled().protocol, c.protocol) << c.source;
    EXPECT_EQ(p->compiled().hostname, c.hostname) << c.source;
    EXPECT_EQ(p->compiled().port, c.port) << c.source;
  }
}

TEST(UrlPatternTest, PathSearchAndHashWidening) {
  struct Case {
    const char* pattern;
    const char* url;
    bool expected;
  };
  const Case cases[] = {
      // An empty path or "/" reads as any path.
      {"https://e.net", "https://e.net/deep/path", true},
      {"https://e.net/", "https://e.net/deep/path?q#h", true},
      // A literal path matches that path only; a trailing "*" matches what follows it.
      {"https://e.net/app", "https://e.net/app", true},
      {"https://e.net/app", "https://e.net/app/", false},
      {"https://e.net/app", "https://e.net/App", false},
      {"https://e.net/app/*", "https://e.net/app/", true},
      {"https://e.net/app/*", "https://e.net/app/x/y", true},
      {"https://e.net/app/*", "https://e.net/app", false},
      {"https://e.net/app/*", "https://e.net/apps", false},
      {"https://e.net/app*", "https://e.net/apps", true},
      // A search or hash that is not given, or given empty, matches anything.
      {"https://e.net/app?", "https://e.net/app?x=1", true},
      {"https://e.net/app#", "https://e.net/app#frag", true},
      {"https://e.net/app", "https://e.net/app?x=1#f", true},
      // Given ones are literal.
      {"https://e.net/app?x=1", "https://e.net/app?x=1", true},
      {"https://e.net/app?x=1", "https://e.net/app?x=2", false},
      {"https://e.net/app?x=1", "https://e.net/app", false},
      {"https://e.net/app#top", "https://e.net/app?any#top", true},
      {"https://e.net/app#top", "https://e.net/app#bottom", false},
  };
  for (const auto& c : cases) {
    auto p = url_pattern_compile(c.pattern);
    ASSERT_TRUE(p.ok()) << c.pattern << ": " << p.error().message;
    EXPECT_EQ(url_pattern_test(parse(c.url), *p), c.expected) << c.pattern << " vs " << c.url;
  }
}

TEST(UrlPatternTest, UnsupportedSyntaxIsACompileError) {
  for (const char* source : {
           "",                            // nothing
           "my.kelu.net/*",               // no scheme: relative patterns need a base
           "/nimbo/*",                    // relative
           "https:///*",                  // no host
           "https://*.example.net/*",     // wildcard host
           "https://example.*/*",         // wildcard host
           "https://user@example.net/*",  // credentials
           "https://[::1]/*",             // IPv6 host
           "https://example.net:*/",      // wildcard port
           "https://example.net:44x/",    // port that is no number
           "https://example.net:99999/",  // port out of range
           "https://exa mple.net/",       // host the URL parser refuses
           "htps://\x0e\x0e",             // control characters the URL parser strips
           "http{s}?://example.net/*",    // groups in the scheme
           "https://example.net/:id",     // named groups
           "https://example.net/(a|b)",   // regular expressions
           "https://example.net/a*/b",    // wildcard that does not end the component
           "https://example.net/*?",      // "?" as the wildcard's modifier
           "https://example.net/a+",      // modifier
           "https://example.net/a/../b",  // dot segment
           "https://example.net/a/.",     // dot segment at the end
           "https://example.net/%2e%2E/", // dot segment written with escapes
           "https://example.net/a/.%2e",  // the same, half escaped
           "https://example.net/a b",     // text the URL parser would encode
           "https://example.net/?a=:x",   // named group in the search
           "https://example.net/?a='x'",  // a quote that the query of a special URL encodes
       }) {
    EXPECT_FALSE(url_pattern_compile(source).ok()) << source;
  }
}

// ---- Label patterns ----------------------------------------------------------------------------

TEST(LabelPatternTest, GlobsMatchLabels) {
  struct Case {
    const char* glob;
    const char* label;
    bool expected;
  };
  const Case cases[] = {
      {"main", "main", true},          {"main", "Main", false},         {"main", "MAIN", false},
      {"main", "main2", false},        {"main", "mai", false},          {"main", "", false},
      {"main", " main", false},        {"console-*", "console-1", true}, {"console-*", "console-", true},
      {"console-*", "console", false}, {"*", "", true},                 {"*", "anything", true},
      {"c?nsole", "console", true},    {"c?nsole", "cnsole", false},    {"?", "é", true},
      {"??", "é", false},              {"[a-c]x", "bx", true},          {"[a-c]x", "dx", false},
      {"[!a-c]x", "bx", false},        {"[!a-c]x", "dx", true},         {"[]]", "]", true},
      {"*a*b", "xaxxb", true},         {"*a*b", "xaxxbc", false},       {"a*b*c", "abbbc", true},
      {"a**c", "ac", true},            {"*main*", "not-main-window", true},
  };
  for (const auto& c : cases) {
    auto p = label_pattern_compile(c.glob);
    ASSERT_TRUE(p.ok()) << c.glob << ": " << p.error().message;
    EXPECT_EQ(label_pattern_match(c.label, *p), c.expected) << c.glob << " vs \"" << c.label << "\"";
  }
}

TEST(LabelPatternTest, MalformedSetsAreCompileErrors) {
  for (const char* glob : {"[abc", "[", "[!", "main[", "[z-a]", "[é]"})
    EXPECT_FALSE(label_pattern_compile(glob).ok()) << glob;
}

// ---- Page class --------------------------------------------------------------------------------

TEST(ClassifyPageTest, RegisteredSchemesAndTheAssetsOriginAreLocal) {
  const LocalPages local{{"knbshell"}, std::string("knbshell://localhost")};
  const std::pair<const char*, PageClass> cases[] = {
      {"knbshell://localhost/offline.html", PageClass::Local},
      {"knbshell://anything/else", PageClass::Local},
      {"KNBSHELL://localhost/", PageClass::Local},
      {"https://my.kelu.net/nimbo", PageClass::Remote},
      {"http://knbshell.localhost/offline.html", PageClass::Remote},
      {"kelu://open/nimbo", PageClass::Remote},
      {"about:blank", PageClass::Remote},
  };
  for (const auto& [url, expected] : cases) EXPECT_EQ(classify_page(parse(url), local), expected) << url;
  EXPECT_EQ(classify_page(parse("https://assets.local/index.html"), LocalPages{{}, "https://assets.local"}),
            PageClass::Local);
  EXPECT_EQ(classify_page(parse("data:text/html,x"), LocalPages{{}, "null"}), PageClass::Remote)
      << "an opaque origin names no page";
}

// ---- The check with the compiled-in tables ------------------------------------------------------

class AccessControlTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { s_context = build_context().release(); }
  static void TearDownTestSuite() { delete s_context; }
  static const AccessControl& acl() { return s_context->acl; }
  static inline const LocalPages LOCAL{{"knbshell"}, std::string("knbshell://localhost")};

 private:
  static inline ShellContext* s_context = nullptr;
};

const char* const PAGE_COMMANDS[] = {"nmb_action", "nmb_open_link", "nmb_qr", "ruvo_badge",
                                     "ruvo_notify", "ruvo_open_pay", "ruvo_print"};

TEST_F(AccessControlTest, PageCommandsFromThePortalInTheMainWindowGoOn) {
  for (const char* command : PAGE_COMMANDS) {
    for (const std::string& url : {ORIGIN + "/", ORIGIN + "/nimbo", ORIGIN + "/billing/invoices/7?tab=paid#x",
                                  ORIGIN + "/nimbo?view=ai", ORIGIN + "/#frag", ORIGIN + ":443/link"}) {
      auto result = access_control(acl(), command, "main", "main", parse(url), LOCAL);
      ASSERT_TRUE(result.ok()) << command << " " << url << ": " << result.error().message;
      ASSERT_EQ(result->size(), 1u);
      EXPECT_EQ((*result)[0], &acl().allowed.at(command)[0]) << "the grant is handed on, not a copy";
    }
  }
}

TEST_F(AccessControlTest, EverythingElseIsRefused) {
  struct Case {
    std::string command, window, webview, url, why;
  };
  const std::string console_host(settings::CONSOLE_HOST);
  std::vector<Case> cases;
  for (const char* c : PAGE_COMMANDS) {
    cases.push_back({c, "main", "main", ORIGIN + ":8443/nimbo", "another port"});
    cases.push_back({c, "main", "main", "http://" + HOST + "/nimbo", "plain http"});
    cases.push_back({c, "main", "main", "https://" + console_host + "/", "the console host"});
    cases.push_back({c, "main", "main", "https://sub." + HOST + "/", "a sub-domain"});
    cases.push_back({c, "main", "main", "https://" + HOST + ".evil.example/", "a look-alike host"});
    cases.push_back({c, "main", "main", "https://www.paypal.com/", "another site"});
    cases.push_back({c, "main", "main", "knbshell://localhost/offline.html", "the offline page is local"});
    cases.push_back({c, "main", "main", "knbshell://localhost/index.html", "embedded pages are local"});
    cases.push_back({c, "console-1", "console-1", ORIGIN + "/nimbo", "a console window"});
    cases.push_back({c, "Main", "Main", ORIGIN + "/nimbo", "the window label in another case"});
    cases.push_back({c, "", "", ORIGIN + "/nimbo", "no window label"});
    cases.push_back({c, "console-1", "main", ORIGIN + "/nimbo", "the grant names windows, not web views"});
  }
  for (const char* c : {"Ruvo_Notify", "RUVO_PRINT", "nmb_QR", "ruvo-notify", "ruvo_notify ", "", "nmb_",
                        "unknown_command"})
    cases.push_back({c, "main", "main", ORIGIN + "/nimbo", "not one of the seven"});
  for (const char* c : {"plugin:notification|is_permission_granted", "plugin:notification|notify",
                        "plugin:opener|open_url", "plugin:event|listen", "plugin:window|close",
                        "plugin:updater|check", "plugin:deep-link|get_current", "__fetch_channel_data"}) {
    cases.push_back({c, "main", "main", ORIGIN + "/nimbo", "a command of the window shell or a service"});
    cases.push_back({c, "main", "main", "knbshell://localhost/offline.html", "the same from a local page"});
  }
  for (const auto& c : cases) {
    auto result = access_control(acl(), c.command, c.window, c.webview, parse(c.url), LOCAL);
    EXPECT_FALSE(result.ok()) << c.why << ": " << c.command << " in " << c.window << " on " << c.url;
  }
}

TEST_F(AccessControlTest, RefusalNamesTheCommand) {
  auto result = access_control(acl(), "plugin:opener|open_url", "main", "main", parse(ORIGIN), LOCAL);
  ASSERT_FALSE(result.ok());
  EXPECT_NE(result.error().message.find("\"plugin:opener|open_url\""), std::string::npos) << result.error().message;
}

// ---- The check's order, on small tables ----------------------------------------------------------

CommandGrant grant(std::optional<std::string> remote, std::vector<std::string> windows,
                   std::vector<std::string> webviews = {}) {
  CommandGrant g;
  if (remote) {
    g.context = GrantContext{PageClass::Remote, *url_pattern_compile(*remote)};
  } else {
    g.context = GrantContext{PageClass::Local, std::nullopt};
  }
  for (const auto& w : windows) g.windows.push_back(*label_pattern_compile(w));
  for (const auto& w : webviews) g.webviews.push_back(*label_pattern_compile(w));
  return g;
}

TEST(AccessControlOrderTest, DenyBeforeAllowAndContextsMustMatch) {
  const LocalPages local{{"knbshell"}, std::nullopt};
  AccessControl acl;
  acl.allowed["cmd"].push_back(grant("https://a.example/*", {"*"}));
  acl.allowed["cmd"].push_back(grant(std::nullopt, {"main"}));
  acl.allowed["by_webview"].push_back(grant("https://a.example/*", {"main"}, {"side-*"}));
  acl.denied["cmd"].push_back(grant("https://a.example/private/*", {"nothing-matches-this"}));

  struct Case {
    const char* command;
    const char* window;
    const char* webview;
    const char* url;
    bool allowed;
    const char* why;
  };
  const Case cases[] = {
      {"cmd", "any", "any", "https://a.example/x", true, "remote grant, any window"},
      {"cmd", "any", "any", "https://a.example/private/x", false, "a deny wins whatever the window"},
      {"cmd", "main", "main", "knbshell://local/page", true, "local grant for a local page"},
      {"cmd", "other", "other", "knbshell://local/page", false, "local grant names the main window"},
      {"cmd", "main", "main", "https://b.example/", false, "no grant for this site"},
      {"by_webview", "other", "side-1", "https://a.example/", true, "a web-view pattern suffices"},
      {"by_webview", "main", "x", "https://a.example/", true, "a window pattern suffices"},
      {"by_webview", "other", "x", "https://a.example/", false, "neither label matches"},
      {"by_webview", "main", "side-1", "knbshell://local/", false, "remote grant, local page"},
  };
  for (const auto& c : cases) {
    auto result = access_control(acl, c.command, c.window, c.webview, parse(c.url), local);
    EXPECT_EQ(result.ok(), c.allowed) << c.why;
  }
}

TEST(AccessControlOrderTest, EveryMatchingGrantIsHandedOn) {
  AccessControl acl;
  acl.allowed["cmd"].push_back(grant("https://a.example/*", {"main"}));
  acl.allowed["cmd"].push_back(grant("https://a.example/x/*", {"m*"}));
  acl.allowed["cmd"].push_back(grant("https://b.example/*", {"main"}));
  auto result = access_control(acl, "cmd", "main", "main", parse("https://a.example/x/y"), LocalPages{});
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(*result, (std::vector<const CommandGrant*>{&acl.allowed["cmd"][0], &acl.allowed["cmd"][1]}));
}

TEST(AccessControlOrderTest, WithoutTheOwnTableFlagLocalPagesAreStillChecked) {
  AccessControl acl;
  acl.own_table_present = false;
  acl.allowed["cmd"].push_back(grant("https://a.example/*", {"main"}));
  auto result = access_control(acl, "cmd", "main", "main", parse("knbshell://x/"), LocalPages{{"knbshell"}, {}});
  EXPECT_FALSE(result.ok());
}

}  // namespace
}  // namespace knb
