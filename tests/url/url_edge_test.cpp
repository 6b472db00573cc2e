// Cases the WPT data does not cover: the forms the shell's gates depend on, the Bidi Rule (left
// out of the WPT IDNA data), bytes that are not UTF-8, form-urlencoded decoding, and inputs of a
// mebibyte, which must finish at once (no quadratic step in any state).
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "url/url.h"

namespace {

struct ParseCase {
  const char* input;
  const char* href;  // nullptr: must fail
  const char* host;  // expected host_port() when parsed
};

// Spellings that must all land on the same scheme and host bytes the gates compare.
const ParseCase GATE_CASES[] = {
    {"HTTPS://Portal.Example.COM:443/x", "https://portal.example.com/x", "portal.example.com"},
    {"https://portal.example.com.:443/", "https://portal.example.com./", "portal.example.com."},
    {"https://%70ortal.example.com/", "https://portal.example.com/", "portal.example.com"},
    {"https://\xEF\xBC\xB0ORTAL.example.com/", "https://portal.example.com/", "portal.example.com"},
    {"https:\\\\portal.example.com\\a\\b", "https://portal.example.com/a/b", "portal.example.com"},
    {" \t https://portal.exa\nmple.com/ \x01", "https://portal.example.com/", "portal.example.com"},
    {"https://evil.com\\@portal.example.com/", "https://evil.com/@portal.example.com/", "evil.com"},
    {"https://portal.example.com@evil.com/", "https://portal.example.com@evil.com/", "evil.com"},
    {"https://user:pw@portal.example.com:8443/", "https://user:pw@portal.example.com:8443/",
     "portal.example.com:8443"},
    {"https://0x7f.1/", "https://127.0.0.1/", "127.0.0.1"},
    {"https://[0:0::1]:0443/", "https://[::1]/", "[::1]"},  // 0443 is the default port
    {"java\tscript:alert(1)", "javascript:alert(1)", ""},
    {"https://portal.example.com%2F@evil.com/", "https://portal.example.com%2F@evil.com/",
     "evil.com"},
    {"https://portal%2Eexample.com/", "https://portal.example.com/", "portal.example.com"},
    {"https://portal.example.com%00/", nullptr, nullptr},
    {"https://por tal.example.com/", nullptr, nullptr},
    {"https://portal.example.com:65536/", nullptr, nullptr},
    {"https://@portal.example.com/", "https://portal.example.com/", "portal.example.com"},
    {"https://user@/", nullptr, nullptr},
};

TEST(UrlEdge, GateRelevantSpellings) {
  for (const auto& c : GATE_CASES) {
    SCOPED_TRACE(c.input);
    const auto url = knb::url_parse(c.input);
    if (c.href == nullptr) {
      EXPECT_FALSE(url.has_value()) << url->href();
      continue;
    }
    ASSERT_TRUE(url.has_value());
    EXPECT_EQ(url->href(), c.href);
    EXPECT_EQ(url->host_port(), c.host);
  }
}

// RFC 5893's Bidi Rule applies to every label once any label holds a right-to-left character.
TEST(UrlEdge, BidiRuleOfHosts) {
  const struct {
    const char* host;
    bool valid;
  } cases[] = {
      {"\xD7\x90\xD7\x91", true},           // Hebrew label alone
      {"a.\xD7\x90\xD7\x91", true},         // LTR label beside an RTL one
      {"\xD7\x90" "1", true},               // RTL label may end in a European digit
      {"a\xD7\x90", false},                 // LTR label holding an R character
      {"1a.\xD7\x90", false},               // label of a Bidi domain starting with a digit
      {"-a.\xD7\x90", false},               // ... or with a hyphen
      {"\xD9\xA0", false},                  // Arabic-Indic digit cannot start a label
      {"\xD7\x90\xD9\xA0" "1", false},      // European and Arabic-Indic digits mixed in RTL
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.host);
    EXPECT_EQ(knb::url_parse(std::string("https://") + c.host + "/").has_value(), c.valid);
  }
}

// Long host names are handed to IDNA in groups of labels; the Bidi Rule must still see the whole
// name, whichever group holds the right-to-left label and whichever the offending one.
TEST(UrlEdge, BidiRuleSpansLongHosts) {
  std::string labels;
  while (labels.size() < 5000) labels += "b.";
  const std::string alef = "\xD7\x90";
  const struct {
    std::string host;
    bool valid;
  } cases[] = {
      {"1a." + labels + alef, false},
      {alef + "." + labels + "1a", false},
      {alef + "." + labels + "a" + alef, false},
      {"1a." + labels + "c", true},
      {alef + "." + labels + "c", true},
  };
  EXPECT_EQ(knb::url_parse("https://" + alef + "." + labels + "c/")->hostname(),
            "xn--4db." + labels + "c");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.host.substr(0, 8) + "..." + c.host.substr(c.host.size() - 8));
    EXPECT_EQ(knb::url_parse("https://" + c.host + "/").has_value(), c.valid);
  }
}

TEST(UrlEdge, BytesThatAreNotUtf8ReadAsReplacementCharacters) {
  const auto path = knb::url_parse("https://h/\xFF\xC3");
  ASSERT_TRUE(path.has_value());
  EXPECT_EQ(path->pathname(), "/%EF%BF%BD%EF%BF%BD");
  // U+FFFD is not allowed in a domain, so a broken byte in a host fails the parse.
  EXPECT_FALSE(knb::url_parse("https://a\xFF.com/").has_value());
  EXPECT_FALSE(knb::url_parse("https://a%FF.com/").has_value());
}

TEST(UrlEdge, BlobKeepsItsInnerAddressAsThePath) {
  const auto url = knb::url_parse("blob:https://portal.example.com/2f7c-11");
  ASSERT_TRUE(url.has_value());
  EXPECT_EQ(url->scheme, "blob");
  EXPECT_TRUE(url->opaque_path);
  EXPECT_EQ(url->pathname(), "https://portal.example.com/2f7c-11");
  EXPECT_EQ(url->origin(), "https://portal.example.com");
  EXPECT_EQ(knb::url_parse("blob:data:text/plain,x")->origin(), "null");
}

TEST(UrlEdge, ParseAgainstBaseText) {
  const auto url = knb::url_parse("../x?q#f", std::string_view("https://h/a/b/c"));
  ASSERT_TRUE(url.has_value());
  EXPECT_EQ(url->href(), "https://h/a/x?q#f");
  EXPECT_FALSE(knb::url_parse("x", std::string_view("not a url")).has_value());
}

TEST(UrlEdge, FormUrlencodedDecoding) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"a+b%20c", "a b c"},
      {"%2B+", "+ "},                        // an escaped "+" stays a plus sign
      {"%zz%4", "%zz%4"},                    // broken escapes stay as written
      {"%C3%A9t%C3%A9", "\xC3\xA9t\xC3\xA9"},
      {"%FF", "\xEF\xBF\xBD"},
      {"%E2%82", "\xEF\xBF\xBD"},            // one U+FFFD per maximal invalid subpart
      {"%F0%80", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"%ED%A0%80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogates are not UTF-8
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(knb::form_urlencoded_decode(c.in), c.out);
  }
}

TEST(UrlEdge, Utf8DecodeLossyKeepsValidText) {
  const std::string text = "a\xC3\xA9\xE6\x97\xA5\xF0\x9F\x98\x80";
  EXPECT_EQ(knb::utf8_decode_lossy(text), text);
  EXPECT_EQ(knb::utf8_decode_lossy("\xC0\xAF"), "\xEF\xBF\xBD\xEF\xBF\xBD");  // overlong "/"
}

// A mebibyte in each part of an address; a quadratic step anywhere would not finish in the
// test's time limit.
TEST(UrlEdge, MebibyteInputsParse) {
  constexpr size_t MIB = size_t{1} << 20;
  auto repeat = [](const std::string& piece, size_t bytes) {
    std::string out;
    while (out.size() < bytes) out += piece;
    return out;
  };
  const std::vector<std::pair<std::string, bool>> inputs = {
      {"https://" + repeat("a@", MIB) + "h/", true},
      {"https://h/" + repeat("../", MIB), true},
      {"https://h/" + repeat("a/", MIB), true},
      {"https://" + repeat("a.", MIB) + "com/", true},
      {"https://" + repeat("\xC3\xA9.", MIB / 3) + "com/", true},
      {"https://h:" + repeat("0", MIB) + "8/", true},
      {"https://[" + repeat("1:", MIB) + "]/", false},
      {"https://h/?" + repeat("\"'<>", MIB / 4) + "#" + repeat("`", MIB), true},
      {"sc:" + repeat(" ", MIB) + "?q", true},
      {repeat("\t", MIB) + "https://h/" + repeat("\n", MIB), true},
      {repeat("%2e%2E/", MIB / 7) + "x", true},
      {"https://" + repeat("1.", MIB) + "1/", false},
  };
  for (const auto& [input, parses] : inputs) {
    SCOPED_TRACE(input.substr(0, 24));
    EXPECT_EQ(knb::url_parse(input, std::string_view("https://base/dir/")).has_value(), parses);
  }
  EXPECT_EQ(knb::url_parse("https://h:" + repeat("0", MIB) + "8/")->port_text(), "8");
}

}  // namespace
