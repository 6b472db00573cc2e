/*
 * Checks semver_parse and SemVer ordering against the Semantic Versioning 2.0.0 grammar and
 * precedence rules. Each accepted text must split into major, minor, patch, pre-release and build
 * parts and print back unchanged. A refusal list covers each grammar rule. The helper v parses or
 * records a failure, and the ordering tests use it to compare pairs in both directions, with build
 * metadata ignored and numeric identifiers compared as numbers.
 */
#include "config/semver.h"

#include <gtest/gtest.h>

namespace knb {
namespace {

struct ParseCase {
  const char* text;
  uint64_t major, minor, patch;
  std::vector<std::string> pre, build;
};

TEST(SemVerTest, ParsesEveryPartOfTheGrammar) {
  const ParseCase cases[] = {
      {"1.0.2", 1, 0, 2, {}, {}},
      {"0.0.0", 0, 0, 0, {}, {}},
      {"10.20.30", 10, 20, 30, {}, {}},
      {"1.0.0-alpha", 1, 0, 0, {"alpha"}, {}},
      {"1.0.0-alpha.1", 1, 0, 0, {"alpha", "1"}, {}},
      {"1.0.0-0.3.7", 1, 0, 0, {"0", "3", "7"}, {}},
      {"1.0.0-x-y-z.--", 1, 0, 0, {"x-y-z", "--"}, {}},
      {"1.0.0+20130313144700", 1, 0, 0, {}, {"20130313144700"}},
      {"1.0.0-beta+exp.sha.5114f85", 1, 0, 0, {"beta"}, {"exp", "sha", "5114f85"}},
      {"1.0.0+001", 1, 0, 0, {}, {"001"}},  // build metadata may have leading zeros
      {"18446744073709551615.0.0", UINT64_MAX, 0, 0, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto v = semver_parse(c.text);
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(v->major, c.major);
    EXPECT_EQ(v->minor, c.minor);
    EXPECT_EQ(v->patch, c.patch);
    EXPECT_EQ(v->pre_release, c.pre);
    EXPECT_EQ(v->build, c.build);
    // to_string must rebuild the exact input, so identifier order and leading zeros in build
    // metadata are kept.
    EXPECT_EQ(v->to_string(), c.text);
  }
}

// Refusals include leading zeros in version numbers and numeric pre-release identifiers, empty
// identifiers, a second '+', non-ASCII, surrounding spaces, and a value one past UINT64_MAX.
TEST(SemVerTest, RefusesWhatTheGrammarDoesNot) {
  for (const char* text : {"", "1", "1.0", "1.0.0.0", "v1.0.0", " 1.0.0", "1.0.0 ", "01.0.0", "1.02.0",
                           "1.0.00", "1.0.0-", "1.0.0+", "1.0.0-alpha..1", "1.0.0-01", "1.0.0-alpha_beta",
                           "1.0.0+build+again", "1.0.0-é", "-1.0.0", "1.-0.0", "a.b.c",
                           "18446744073709551616.0.0"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(semver_parse(text).has_value());
  }
}

// Returns a default SemVer after recording a failure, so a bad fixture shows as a test failure
// instead of an exception.
SemVer v(const char* text) {
  auto parsed = semver_parse(text);
  EXPECT_TRUE(parsed.has_value()) << text;
  return parsed.value_or(SemVer{});
}

TEST(SemVerTest, PrecedenceFollowsTheStandardsChain) {
  const char* ascending[] = {"1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta",
                             "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1", "1.0.0",
                             "1.0.2", "1.0.3", "1.0.10", "1.1.0", "2.0.0", "10.0.0"};
  // Each neighbouring pair is checked with both < and > so that both operators are exercised.
  for (size_t i = 0; i + 1 < std::size(ascending); ++i) {
    SCOPED_TRACE(std::string(ascending[i]) + " < " + ascending[i + 1]);
    EXPECT_LT(v(ascending[i]), v(ascending[i + 1]));
    EXPECT_GT(v(ascending[i + 1]), v(ascending[i]));
  }
}

TEST(SemVerTest, BuildMetadataTakesNoPartInPrecedence) {
  // Texts that differ only in build metadata compare equal, and a version without build metadata
  // equals one with it.
  EXPECT_EQ(v("1.0.2+a"), v("1.0.2+b"));
  EXPECT_EQ(v("1.0.2+a"), v("1.0.2"));
  // A pre-release sorts below its release whatever the build metadata says.
  EXPECT_LT(v("1.0.2-rc.1+zzz"), v("1.0.2+aaa"));
}

TEST(SemVerTest, NumericIdentifiersCompareAsNumbersNotText) {
  EXPECT_LT(v("1.0.0-2"), v("1.0.0-10"));
  EXPECT_LT(v("1.0.0-999"), v("1.0.0-a"));  // numeric below alphanumeric
  EXPECT_LT(v("1.0.0-A"), v("1.0.0-a"));    // ASCII order
  EXPECT_LT(v("1.0.0-9-"), v("1.0.0-a"));   // "9-" is alphanumeric, compared as text
}

}  // namespace
}  // namespace knb
