// The checks between a deep link's outside text and a navigation of the main window on the
// portal: identifiers placed into portal paths, and return paths named in a link's query.
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <string>
#include <vector>

#include "policy/return_path.h"
#include "policy/safe_id.h"

namespace knb {
namespace {

// A safe id is non-empty, at most SAFE_ID_MAX bytes long, and uses only ASCII letters, digits,
// hyphen and underscore. The trailing Cyrillic letter is two non-ASCII UTF-8 bytes, so "abc"
// followed by it fails.
TEST(SafeId, AcceptsOnlyShortAsciiIdentifiers) {
  struct Case {
    std::string text;
    bool safe;
  };
  const std::vector<Case> cases = {
      {"", false},
      {"a", true},
      {std::string(SAFE_ID_MAX, 'a'), true},
      {std::string(SAFE_ID_MAX + 1, 'a'), false},
      {"vm-01_AbZ9", true},
      {"-", true},
      {"___", true},
      {"a.b", false},
      {"..", false},
      {"a%2Fb", false},
      {"a b", false},
      {"a~b", false},
      {"a/b", false},
      {"a\\b", false},
      {"é", false},
      {"abc\u0430", false},  // Cyrillic a at the end
      {std::string("a\0b", 3), false},
      {"a\n", false},
      {"a+b", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_safe_id(c.text), c.safe) << c.text;
}

// An empty list passes. The bad element is moved through every position, so a check that skips the
// first or last element fails here. The same check runs on strings and on string_views.
TEST(SafeId, ListFailsOnAnyFailingElement) {
  EXPECT_TRUE(are_safe_ids(std::vector<std::string>{}));
  EXPECT_TRUE(are_safe_ids(std::vector<std::string>{"a", "b-c", "D_9"}));
  for (size_t bad = 0; bad < 3; ++bad) {
    std::vector<std::string> ids = {"a", "b", "c"};
    ids[bad] = "x.y";
    EXPECT_FALSE(are_safe_ids(ids)) << "failing element at " << bad;
    const std::array<std::string_view, 3> views = {ids[0], ids[1], ids[2]};
    EXPECT_FALSE(are_safe_ids(views)) << "failing element at " << bad;
  }
}

// Hex digits are decoded in either case and in one pass only, so "%252F" gives "%2F". Broken
// escapes stay literal: in "%%41" the first % is kept and %41 becomes A. A '+' stays a '+'.
// Invalid UTF-8 in the result becomes U+FFFD, including the raw byte 0xff and a trailing lone %C3.
TEST(PercentDecode, DecodesOnceByteWise) {
  struct Case {
    std::string in, out;
  };
  const std::vector<Case> cases = {
      {"", ""},
      {"/billing/invoices?x=1", "/billing/invoices?x=1"},
      {"%41", "A"},
      {"%2F", "/"},
      {"%2f", "/"},
      {"%C3%A9", "é"},
      {"%c3%a9", "é"},
      {"%FF", "\uFFFD"},
      {"%C3", "\uFFFD"},
      {"%C3%A9%C3", "é\uFFFD"},
      {"%00", std::string(1, '\0')},
      {"%4", "%4"},
      {"a%", "a%"},
      {"%", "%"},
      {"%zz", "%zz"},
      {"%4g", "%4g"},
      {"%%41", "%A"},
      {"%252F", "%2F"},
      {"a+b", "a+b"},
      {"%2B", "+"},
      {"/nimbo%3Ftab%3Dchat", "/nimbo?tab=chat"},
      {"\xff", "\uFFFD"},
  };
  for (const Case& c : cases) EXPECT_EQ(percent_decode(c.in), c.out) << c.in;
}

TEST(ReturnPath, AcceptsPathsInsideTheAllowedAreas) {
  // Accepted paths come back unchanged. Query and fragment text may hold <, &, ? and UTF-8, and
  // %20 is not decoded again. "/billing/" is 9 bytes, so the last path is exactly RETURN_PATH_MAX
  // long.
  const std::vector<std::string> accepted = {
      "/billing",
      "/vms",
      "/dashboard",
      "/nimbo",
      "/account",
      "/billing/",
      "/billing/invoices/42",
      "/nimbo?tab=chat",
      "/account#top",
      "/vms/abc?x=1&y=2#frag",
      "/billing/<b>&x=y?again?",
      "/account/hồ-sơ",
      "/nimbo/a.b",
      "/billing/a%20b",
      std::string("/billing/") + std::string(RETURN_PATH_MAX - 9, 'a'),
  };
  for (const std::string& path : accepted) {
    EXPECT_EQ(validate_return_path(path), std::optional<std::string>(path)) << path;
  }
}

TEST(ReturnPath, RefusesPathsThatLeaveTheAllowedAreas) {
  // The second path is one byte over RETURN_PATH_MAX. The rest are refused for reasons such as a
  // missing or look-alike area prefix, "..", backslashes, '@', "://", whitespace, control bytes,
  // invalid or overlong UTF-8, or a leading space.
  const std::vector<std::string> refused = {
      "",
      std::string("/billing/") + std::string(RETURN_PATH_MAX - 8, 'a'),
      "/",
      "billing",
      "https://evil.example/billing",
      "//evil.example/billing",
      "//billing",
      "/billingx",
      "/billing-x/",
      "/Billing",
      "/NIMBO",
      "/vmsx?x=/vms",
      "/login?next=/billing",
      "/evil#/billing",
      "/billing/../login",
      "/billing/..",
      "/billing?x=..",
      "/billing\\evil",
      "/billing?x=\\",
      "/billing@evil.example",
      "/billing?u=a@b",
      "/billing?u=https://evil.example",
      "/billing/x://y",
      "/billing a",
      "/billing?q=a b",
      "/billing\t",
      "/billing\n",
      "/billing\r\n",
      std::string("/billing\0", 9),
      "/billing\x7f",
      "/billing\u0085",
      "/billing\u009f",
      " /billing",
      "/billing\xff",  // not UTF-8
      "/billing/\xc0\xae\xc0\xae/login",  // overlong dots
      "/billing\xc0\xaf" "evil",  // overlong slash
      "\\billing",
      "/\\evil.example",
  };
  for (const std::string& path : refused) {
    EXPECT_EQ(validate_return_path(path), std::nullopt) << ::testing::PrintToString(path);
  }
}

// Each listed encoding is tried in lower, upper and mixed case, in the path, the query and the
// fragment. The mixed form upper-cases index 2, so every entry must be at least three characters
// long.
TEST(ReturnPath, RefusesEveryForbiddenEncodingInAnyCase) {
  for (std::string_view enc : FORBIDDEN_ENCODINGS) {
    const std::string lower(enc);
    std::string upper = lower, mixed = lower;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    mixed[2] = static_cast<char>(std::toupper(static_cast<unsigned char>(mixed[2])));
    for (const std::string& form : {lower, upper, mixed}) {
      for (const std::string& path : {"/billing/" + form + "x", "/nimbo?next=" + form, "/vms#" + form}) {
        EXPECT_EQ(validate_return_path(path), std::nullopt) << path;
      }
    }
  }
}

TEST(ReturnPath, DoubleEncodingIsCaughtAfterOneDecode) {
  // Deep links decode once before validating; a second layer must not survive into the portal.
  for (const char* raw : {"/billing%252F..%252Flogin", "/billing%252e%252e/x", "/billing%255Cx",
                          "/nimbo%2500", "%2F%2Fevil.example%2Fbilling", "/billing%2F..%2Flogin",
                          "/billing%40evil.example", "/billing%20x", "/billing%0d%0aSet-Cookie"}) {
    // After one decode, "%252F..%252Flogin" becomes "%2F..%2Flogin". It must be refused because
    // the portal would decode it a second time.
    EXPECT_EQ(validate_return_path(percent_decode(raw)), std::nullopt) << raw;
  }
  // Percent signs alone do not cause refusal: a fully encoded allowed path is accepted after its
  // one decode.
  EXPECT_EQ(validate_return_path(percent_decode("%2Fnimbo%3Ftab%3Dchat")), "/nimbo?tab=chat");
}

// An area name must be followed by the end of the text, '/', '?' or '#'. Only the text before the
// first '?' or '#' counts, so "/billing#x?y" passes and "/x?/billing" fails.
TEST(ReturnPrefix, OnlyThePathPartBeforeQueryOrFragmentCounts) {
  struct Case {
    std::string path;
    bool allowed;
  };
  const std::vector<Case> cases = {
      {"/billing", true},
      {"/billing/x", true},
      {"/billing?x", true},
      {"/billing#x", true},
      {"/billing#x?y", true},
      {"/billing?x#y", true},
      {"/billingx", false},
      {"/billing.x", false},
      {"/x?/billing", false},
      {"/x#/billing", false},
      {"?/billing", false},
      {"", false},
      {"/", false},
      {"billing", false},
      {"/Billing", false},
      {"/dashboard/", true},
      {"/account", true},
  };
  for (const Case& c : cases) EXPECT_EQ(has_allowed_return_prefix(c.path), c.allowed) << c.path;
}

}  // namespace
}  // namespace knb
