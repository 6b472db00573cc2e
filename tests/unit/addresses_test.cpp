// The address classes that every navigation decision and the page commands' caller check rest on.
// Hosts come from the build settings, so the cases are written with placeholders: {P} is the
// portal host, {C} the console host.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nav/addresses.h"
#include "platform/fatal.h"

namespace knb {
namespace {

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// {P}/{C}: the hosts; {PU}: the portal host in capitals; {P%}: the portal host with every dot
// percent-encoded, which the parser decodes for special schemes.
std::string expand(std::string pattern) {
  pattern = replace_all(std::move(pattern), "{PU}", upper(PORTAL_HOST));
  pattern = replace_all(std::move(pattern), "{P%}", replace_all(std::string(PORTAL_HOST), ".", "%2E"));
  pattern = replace_all(std::move(pattern), "{P}", PORTAL_HOST);
  return replace_all(std::move(pattern), "{C}", CONSOLE_HOST);
}

struct ClassCase {
  const char* address;
  bool portal;
  bool shell;
  bool console;
  bool about;
};

const std::vector<ClassCase> CLASS_CASES = {
    // address                                  portal shell  console about
    {"https://{P}/nimbo", true, false, false, false},
    {"https://{P}", true, false, false, false},
    {"https://{P}:443/billing", true, false, false, false},
    {"HTTPS://{PU}/nimbo", true, false, false, false},
    {"https://{P%}/", true, false, false, false},
    {"https:{P}/nimbo", true, false, false, false},  // no slashes: still this host for the parser
    {"https://user:secret@{P}/", true, false, false, false},
    {"https://{P}:8443/", false, false, false, false},
    {"https://{P}:80/", false, false, false, false},
    {"http://{P}/", false, false, false, false},
    {"wss://{P}/", false, false, false, false},
    {"https://{P}./", false, false, false, false},
    {"https://www.{P}/", false, false, false, false},
    {"https://{P}.evil.example/", false, false, false, false},
    {"https://x{P}/", false, false, false, false},
    {"https://{P}@evil.example/", false, false, false, false},
    {"https://{P}:443@evil.example/", false, false, false, false},
    {"https://evil.example/{P}", false, false, false, false},
    {"https://evil.example/?u=https://{P}/", false, false, false, false},
    {"https://evil.example#{P}", false, false, false, false},
    {"https://127.0.0.1/", false, false, false, false},
    {"https://0x7f.1/", false, false, false, false},
    {"https://2130706433/", false, false, false, false},
    {"https://[::1]/", false, false, false, false},
    {"https://{C}/", false, false, true, false},
    {"https://{C}:8443/x", false, false, true, false},
    {"https://{C}:443/x", false, false, true, false},
    {"http://{C}/", false, false, false, false},
    {"https://{C}./", false, false, false, false},
    {"https://a.{C}/", false, false, false, false},
    {"https://{P}@{C}/", false, false, true, false},
    {"knbshell://knbshell.localhost/offline.html", false, true, false, false},
    {"knbshell://anything/at/all?x#y", false, true, false, false},
    {"knbshell:opaque", false, true, false, false},
    {"KNBSHELL://Other.Host/", false, true, false, false},
    // WebKitGTK serves the shell's pages only under its own scheme; *.localhost over http(s) is
    // any local service on that port.
    {"http://knbshell.localhost/offline.html", false, false, false, false},
    {"https://knbshell.localhost/x", false, false, false, false},
    {"http://knbshell.localhost:8080/", false, false, false, false},
    {"http://KNBSHELL.LOCALHOST/", false, false, false, false},
    {"http://knbshell.localhost.evil.example/", false, false, false, false},
    {"http://evil.knbshell.localhost/", false, false, false, false},
    {"http://knbshell.localhost./", false, false, false, false},
    {"ftp://knbshell.localhost/", false, false, false, false},
    {"knbshellx://knbshell.localhost/", false, false, false, false},
    {"about:blank", false, false, false, true},
    {"ABOUT:blank", false, false, false, true},
    {"about:srcdoc", false, false, false, true},
    {"aboutx:blank", false, false, false, false},
    {"about-blank:x", false, false, false, false},
    {"file:///{P}/nimbo", false, false, false, false},
    {"javascript:location='https://{P}/'", false, false, false, false},
    {"blob:https://{P}/0b5c", false, false, false, false},
};

TEST(Addresses, ClassesOfParsedAddresses) {
  for (const ClassCase& c : CLASS_CASES) {
    const std::string text = expand(c.address);
    SCOPED_TRACE(text);
    const std::optional<Url> url = url_parse(text);
    ASSERT_TRUE(url.has_value()) << "a fixture address must parse";
    EXPECT_EQ(is_portal_url(*url), c.portal);
    EXPECT_EQ(is_shell_url(*url), c.shell);
    EXPECT_EQ(is_console_url(*url), c.console);
    EXPECT_EQ(is_about_url(*url), c.about);
  }
}

TEST(Addresses, BuiltAddressesOfThePortal) {
  const std::string origin = "https://" + std::string(PORTAL_HOST);
  EXPECT_EQ(portal_origin(), origin);
  EXPECT_EQ(start_url(), origin + "/nimbo");
  EXPECT_EQ(login_url(), origin + "/login");
  for (const std::string& text : {start_url(), login_url()}) {
    const std::optional<Url> url = url_parse(text);
    ASSERT_TRUE(url.has_value()) << text;
    EXPECT_TRUE(is_portal_url(*url)) << text;
    EXPECT_EQ(url->href(), text) << "the parser must keep a built address as it is";
  }
}

TEST(Addresses, OfflineAddressIsAShellPageOnThisPlatform) {
  EXPECT_EQ(shell_host(), "knbshell.localhost");
  EXPECT_EQ(offline_url_text(), "knbshell://knbshell.localhost/offline.html");
  const Url url = offline_url();
  EXPECT_EQ(url.scheme, SHELL_SCHEME);
  EXPECT_EQ(url.host, shell_host());
  EXPECT_EQ(url.pathname(), "/offline.html");
  EXPECT_EQ(url.href(), offline_url_text());
  EXPECT_TRUE(is_shell_url(url));
  EXPECT_FALSE(is_portal_url(url));
  EXPECT_FALSE(is_console_url(url));
}

TEST(Addresses, WindowsOfflineAddressIsNotAShellPageOnThisPlatform) {
  const std::optional<Url> url = url_parse(OFFLINE_URL_WINDOWS);
  ASSERT_TRUE(url.has_value());
  EXPECT_EQ(url->scheme, "http");
  EXPECT_EQ(url->host, shell_host());
  EXPECT_EQ(url->pathname(), "/offline.html");
  EXPECT_FALSE(SHELL_PAGES_OVER_HTTP);
  EXPECT_FALSE(is_shell_url(*url));
  EXPECT_FALSE(is_portal_url(*url));
}

TEST(Addresses, OfflineAddressIsANewValueEachCall) {
  Url first = offline_url();
  first.path = {"changed"};
  EXPECT_EQ(offline_url().pathname(), "/offline.html");
}

TEST(FatalDeathTest, WritesTheLineAndEndsTheProcess) {
  EXPECT_DEATH(fatal("offline url cố định phải hợp lệ"), "offline url cố định phải hợp lệ");
}

}  // namespace
}  // namespace knb
