// The gate that hands text to the operating system. A text that slips through here runs whatever
// handler the system has for its scheme, so the refusals matter as much as the openings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "build_settings.h"
#include "fake/fake_shell.h"
#include "nav/opener.h"

namespace knb {
namespace {

using knb::testing::FakeApp;

// The refusal prefix; the line ends with the text's head and a closing parenthesis.
const std::string REFUSED = "[nav] TỪ CHỐI mở ngoài: scheme không được phép (";

// Pads with 'a' or cuts to exactly that many bytes: ("ab", 4) gives "abaa".
std::string with_length(std::string head, size_t bytes) {
  head.resize(bytes, 'a');
  return head;
}

struct OpenCase {
  std::string text;
  bool opens;
  std::string head;  // what the refusal line shows; unused when the text opens
};

void expect_outcome(const OpenCase& c) {
  // Texts of 200 bytes or more appear in the trace as their first 60 bytes and their size, to keep
  // failure output short.
  SCOPED_TRACE(c.text.size() < 200 ? c.text : c.text.substr(0, 60) + "… (" + std::to_string(c.text.size()) + " bytes)");
  FakeApp app;
  open_external(app, c.text);
  // The check and the opening must agree: a refused text is never passed on, and an allowed one is
  // opened without a log line.
  EXPECT_EQ(is_allowed_external(c.text), c.opens);
  if (c.opens) {
    // The system gets the caller's text byte for byte, not the parser's serialisation.
    EXPECT_EQ(app.opened, std::vector<std::string>{c.text});
    EXPECT_TRUE(app.log.empty());
  } else {
    EXPECT_TRUE(app.opened.empty());
    // The log line is the only call, so a refused text never reaches an open attempt.
    EXPECT_EQ(app.calls, std::vector<std::string>{"log " + REFUSED + c.head + ")"});
  }
}

std::string repeated(std::string_view piece, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// The limit counts bytes: 20 bytes of base, one 'a' and 676 three-byte letters make 2049 bytes
// from 697 characters, one over. Text with no colon logs its first characters as the head.
TEST(Opener, LengthLimitCountsBytes) {
  const std::string base = "https://example.net/";
  const std::vector<OpenCase> cases = {
      {with_length(base, EXTERNAL_URL_MAX), true, ""},
      {with_length(base, EXTERNAL_URL_MAX + 1), false, "https"},
      // 2,049 bytes, but only 697 characters.
      {base + "a" + repeated("ệ", 676), false, "https"},
      {with_length("", EXTERNAL_URL_MAX + 1), false, std::string(SCHEME_LOG_MAX, 'a')},
  };
  // Confirms the multibyte case is exactly EXTERNAL_URL_MAX + 1 bytes long, so it tests the byte
  // count and not a character count.
  ASSERT_EQ(cases[2].text.size(), EXTERNAL_URL_MAX + 1) << "fixture must be one byte over";
  for (const OpenCase& c : cases) expect_outcome(c);
}

TEST(Opener, ControlCharactersAnywhereRefuse) {
  // The parser drops tabs and line breaks and trims controls, so these would parse as harmless
  // web addresses; the system handler would still receive them.
  const std::vector<std::string> controls = {"\t", "\n", "\r", std::string(1, '\0'), "\x1b", "\x1f",
                                             "\x7f", "\u0085", "\u0080", "\u009f"};
  // Each control, C0, DEL or a C1 code written as UTF-8, refuses wherever it sits: path, host,
  // end, or a mail query.
  for (const std::string& ctl : controls) {
    for (const std::string& text : {"https://example.net/a" + ctl + "b", "https://example.net/" + ctl,
                                    "https://exa" + ctl + "mple.net/", "mailto:a@b.example?subject=" + ctl}) {
      SCOPED_TRACE(::testing::PrintToString(text));
      FakeApp app;
      open_external(app, text);
      EXPECT_FALSE(is_allowed_external(text));
      EXPECT_TRUE(app.opened.empty());
      ASSERT_EQ(app.log.size(), 1u);
      // The head is everything before the first colon, here "https" or "mailto".
      EXPECT_EQ(app.log[0], REFUSED + text.substr(0, text.find(':')) + ")");
    }
  }
}

TEST(Opener, ControlCharactersInTheHeadAreEscapedInTheLine) {
  // A refused text must not be able to write a second, forged line.
  expect_outcome({"java\nscript:alert(1)", false, "java\\u{A}script"});
  expect_outcome({"\x1b[31mred:x", false, "\\u{1B}[31mred"});
  expect_outcome({"a\u0085b:x", false, "a\\u{85}b"});
  expect_outcome({"\t", false, "\\u{9}"});
}

TEST(Opener, PrintableTextIsOpenedUnchanged) {
  // Printable text, spaces, no-break spaces, non-ASCII letters and a mixed-case scheme included,
  // opens as given byte for byte.
  const std::vector<OpenCase> cases = {
      {"https://example.net/a b", true, ""},
      {"https://example.net/ ", true, ""},
      {"https://example.net/\u00a0nbsp", true, ""},
      {"https://example.net/tiếng-việt?q=đ", true, ""},
      {"HTTPS://Example.NET/Path", true, ""},
      {"Http://example.net", true, ""},
      {"http://127.0.0.1:8080/", true, ""},
      {"https://0x7f.1/", true, ""},
      // Without slashes the parser and browsers alike read a web address on that host.
      {"https:evil.example", true, ""},
      // User-info is the browser's to show; the opener only decides which handler runs.
      {std::string("https://") + std::string(settings::PORTAL_HOST) + "@evil.example/", true, ""},
  };
  for (const OpenCase& c : cases) expect_outcome(c);
}

TEST(Opener, OtherSchemesAreRefusedWithTheirHeadAsWritten) {
  // The head keeps its original case and is cut at 24 characters, not bytes, as the last two cases
  // show; the Vietnamese head is longer than 24 bytes.
  const std::vector<OpenCase> cases = {
      {"javascript:alert(1)", false, "javascript"},
      {"JavaScript:alert(1)", false, "JavaScript"},
      {"vbscript:msgbox", false, "vbscript"},
      {"data:text/html,<script>alert(1)</script>", false, "data"},
      {"file:///etc/passwd", false, "file"},
      {"FILE:///C:/Windows/System32/calc.exe", false, "FILE"},
      {"file://server/share/x.exe", false, "file"},
      {"smb://attacker.example/share", false, "smb"},
      {"ms-msdt:/id PCWDiagnostic /skip force", false, "ms-msdt"},
      {"search-ms:query=x&crumb=location:\\\\evil\\share", false, "search-ms"},
      {"ms-settings:privacy", false, "ms-settings"},
      {"tel:+84123456789", false, "tel"},
      {"ftp://example.net/", false, "ftp"},
      {"about:blank", false, "about"},
      {"blob:https://example.net/0b5c", false, "blob"},
      {"knbshell://knbshell.localhost/offline.html", false, "knbshell"},
      {"kelu://vm/abc", false, "kelu"},
      {"httpx://example.net/", false, "httpx"},
      {"https-evil:x", false, "https-evil"},
      {"averyveryverylongschemename-beyond:x", false, "averyveryverylongschemen"},
      {"ứng-dụng-độc-hại-ứng-dụng-độc-hại:x", false, "ứng-dụng-độc-hại-ứng-dụn"},
  };
  for (const OpenCase& c : cases) expect_outcome(c);
}

TEST(Opener, TextsThatDoNotParseAreRefusedWithTheSameLine) {
  // Texts that fail to parse are refused with the same scheme line; the head is the text up to the
  // first colon, cut at 24 characters, and an invalid lead byte appears in it as the UTF-8
  // replacement character.
  const std::vector<OpenCase> cases = {
      {"", false, ""},
      {"no scheme at all, just words", false, "no scheme at all, just w"},
      {"/relative/path", false, "/relative/path"},
      {"http://", false, "http"},
      {"https://exa mple.net/", false, "https"},
      {"http://[::1/", false, "http"},
      {"https://example.net:99999/", false, "https"},
      {"https://%zz/", false, "https"},
      // Not UTF-8: there are no characters to judge.
      {"https://example.net/\xff", false, "https"},
      // Overlong forms of NUL and line feed, and a lone surrogate: not UTF-8 either.
      {"https://example.net/\xc0\x80", false, "https"},
      {"https://example.net/\xe0\x80\x8a", false, "https"},
      {"https://example.net/\xed\xa0\x80", false, "https"},
      {"\xc3(:x", false, "\xef\xbf\xbd("},
  };
  for (const OpenCase& c : cases) expect_outcome(c);
}

TEST(Opener, MailAddressesWithTheFourFieldsOnly) {
  // Only subject, body, cc and bcc are allowed, matched without regard to case after
  // percent-decoding, so %63%63 reads as cc and %74o as the refused to. '+' is not decoded, empty
  // parts between '&' are skipped, and ';' acts as a separator too. A fragment passes when plain
  // but is refused once it holds '='.
  const std::vector<OpenCase> cases = {
      {"mailto:support@kelu.net", true, ""},
      {"mailto:support@kelu.net?", true, ""},
      {"mailto:support@kelu.net?subject=Hi&body=Hello%20there", true, ""},
      {"mailto:a@b.example?cc=c@d.example&bcc=e@f.example", true, ""},
      {"MAILTO:a@b.example?SUBJECT=Hi&Body=x", true, ""},
      {"mailto:a@b.example?%63%63=c@d.example", true, ""},
      {"mailto:a@b.example?%43C=c@d.example", true, ""},
      {"mailto:a@b.example?s%75bject=x", true, ""},
      {"mailto:a@b.example?&&subject=x&&body=y&", true, ""},
      {"mailto:a@b.example?subject", true, ""},
      {"mailto:a@b.example?cc&bcc", true, ""},
      {"mailto:a@b.example?subject=a=b&body=to=x", true, ""},
      {"mailto:a@b.example?body=a%26to%3Dx%3Battach", true, ""},
      {"mailto:a@b.example#plain", true, ""},
      {"mailto:?subject=Chào bạn", true, ""},
      {"mailto:a@b.example?to=x@evil.example", false, "mailto"},
      {"mailto:a@b.example?attach=/etc/passwd", false, "mailto"},
      {"mailto:a@b.example?subject=x&attachment=C:\\x", false, "mailto"},
      {"mailto:a@b.example?sub+ject=x", false, "mailto"},
      {"mailto:a@b.example?+cc=x", false, "mailto"},
      {"mailto:a@b.example?subjectx=1", false, "mailto"},
      {"mailto:a@b.example?=x", false, "mailto"},
      {"mailto:a@b.example?subject=x&to", false, "mailto"},
      {"mailto:a@b.example?%74o=x", false, "mailto"},
      {"mailto:a@b.example?subject=a;attach=x", false, "mailto"},
      {"mailto:a@b.example?;", false, "mailto"},
      {"mailto:a@b.example?subject=x#body=y", false, "mailto"},
      {"mailto:a@b.example#=", false, "mailto"},
      {"Mailto:a@b.example?Attach=x", false, "Mailto"},
  };
  for (const OpenCase& c : cases) expect_outcome(c);
}

// The open is attempted with the caller's text and its failure is logged with that text and the
// error.
TEST(Opener, LaunchFailureIsLoggedWithTheTextAndTheError) {
  FakeApp app;
  app.fail_open = Error{"no handler for scheme"};
  open_external(app, "https://example.net/a b");
  EXPECT_EQ(app.calls, (std::vector<std::string>{
                           "open https://example.net/a b",
                           "log [nav] không mở được trình duyệt hệ thống cho https://example.net/a b: "
                           "no handler for scheme"}));
}

}  // namespace
}  // namespace knb
