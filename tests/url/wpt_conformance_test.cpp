// Every entry of the web-platform-tests URL data must parse exactly as the data says: failure or
// success, href and every component. Skips are only for entries where ICU's UTS #46 tables
// (Unicode of the installed ICU) differ from the ones the data was made with; each is listed below
// with its reason.
#include <cctype>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "url/url.h"

namespace {

using nlohmann::json;

bool is_surrogate_escape(std::string_view text, size_t at, unsigned low, unsigned high) {
  if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return false;
  unsigned value = 0;
  for (size_t i = at + 2; i < at + 6; ++i) {
    const char c = text[i];
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    value = value * 16 + static_cast<unsigned>(std::isdigit(static_cast<unsigned char>(c))
                                                   ? c - '0'
                                                   : (c | 0x20) - 'a' + 10);
  }
  return value >= low && value <= high;
}

// The data holds lone UTF-16 surrogates ("\ud900"), which the URL API receives as U+FFFD (its
// argument is a USVString). JSON parsers refuse them, so they are turned into "\ufffd" first.
std::string replace_lone_surrogates(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    if (text[i] != '\\' || i + 1 >= text.size()) {
      out.push_back(text[i++]);
      continue;
    }
    if (is_surrogate_escape(text, i, 0xD800, 0xDBFF) &&
        is_surrogate_escape(text, i + 6, 0xDC00, 0xDFFF)) {
      out.append(text.substr(i, 12));
      i += 12;
    } else if (is_surrogate_escape(text, i, 0xD800, 0xDFFF)) {
      out.append("\\ufffd");
      i += 6;
    } else {
      out.append(text.substr(i, 2));  // any other escape, including "\\", is kept whole
      i += 2;
    }
  }
  return out;
}

json load_fixture(const std::string& name) {
  const std::string path = std::string(KNB_SHARED_DIR) + "/data/wpt-url/" + name;
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot open fixture " + path);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Throws on malformed JSON: a broken fixture must fail the test, never shrink it.
  return json::parse(replace_lone_surrogates(text));
}

// Entries of IdnaTestV2.json whose expected result rests on UTS #46 mapping data newer than the
// installed ICU's (ICU 72, Unicode 15.0). Each names the code points whose status changed.
constexpr const char* GEORGIAN_CAPITALS =
    "U+10A0..U+10CD Georgian capitals: disallowed in ICU 72's table, mapped to lower case since "
    "UTS #46 15.1";
constexpr const char* CAPITAL_SHARP_S =
    "U+1E9E capital sharp s: mapped to \"ss\" in ICU 72's table, to U+00DF since UTS #46 15.1";
constexpr const char* CJK_COMPATIBILITY =
    "U+2F868, U+2F874, U+2F91F, U+2F95F, U+2F9BF CJK compatibility ideographs: disallowed in ICU "
    "72's table, mapped to their unified ideographs in newer UTS #46 data";
constexpr const char* NEW_LOWER_CASE_MAPPINGS =
    "U+2132, U+2183, U+04C0 capitals: disallowed in ICU 72's table, mapped to their lower case "
    "in newer UTS #46 data";
constexpr const char* NEW_IGNORED =
    "U+115F, U+1160, U+FFA0 Hangul fillers, U+17B4 Khmer vowel and U+1D175 musical format "
    "character: disallowed in ICU 72's table, ignored in newer UTS #46 data";

const std::map<std::string, const char*>& idna_data_skips() {
  static const std::map<std::string, const char*> skips = {
      {"FA\u1E9E.de", CAPITAL_SHARP_S},
      {"FA\u1E9E.DE", CAPITAL_SHARP_S},
      {"\uF951\U0002F868\U0002F874\U0002F91F\U0002F95F\U0002F9BF", CJK_COMPATIBILITY},
      {"=\u0338\u1899>\u0338.\u1109\u1169\u11BE-\u1874\u10A0", GEORGIAN_CAPITALS},
      {"\u2260\u1899\u226F.\uC1A3-\u1874\u10A0", GEORGIAN_CAPITALS},
      {"\U0001E925\U000E016E\uFF0E\u1844\u10AE", GEORGIAN_CAPITALS},
      {"\U0001E925\U000E016E.\u1844\u10AE", GEORGIAN_CAPITALS},
      {"\U0001E903\U000E016E.\u1844\u10AE", GEORGIAN_CAPITALS},
      {"\U0001E903.\u1844\u10AE", GEORGIAN_CAPITALS},
      {"\U0001E903\U000E016E\uFF0E\u1844\u10AE", GEORGIAN_CAPITALS},
      {"\U0001E925.\u1844\u10AE", GEORGIAN_CAPITALS},
      {"\u00DF\uFF61\U000102F3\u10AC\u0FB8", GEORGIAN_CAPITALS},
      {"\u00DF\u3002\U000102F3\u10AC\u0FB8", GEORGIAN_CAPITALS},
      {"SS\u3002\U000102F3\u10AC\u0FB8", GEORGIAN_CAPITALS},
      {"Ss\u3002\U000102F3\u10AC\u0FB8", GEORGIAN_CAPITALS},
      {"SS.\U000102F3\u10AC\u0FB8", GEORGIAN_CAPITALS},
      {"Ss.\U000102F3\u10AC\u0FB8", GEORGIAN_CAPITALS},
      {"SS\uFF61\U000102F3\u10AC\u0FB8", GEORGIAN_CAPITALS},
      {"Ss\uFF61\U000102F3\u10AC\u0FB8", GEORGIAN_CAPITALS},
      {"\u10BA\U000102F8\U000E0104\u3002\U0001D7DD\uD7F6\u103A", GEORGIAN_CAPITALS},
      {"\u10BA\U000102F8\U000E0104\u30025\uD7F6\u103A", GEORGIAN_CAPITALS},
      {"\u10BA\U000102F8.5\uD7F6\u103A", GEORGIAN_CAPITALS},
      {"\uA846\u3002\u2183\u0FB5\uB1AE-", NEW_LOWER_CASE_MAPPINGS},
      {"\uA846\u3002\u2183\u0FB5\u1102\u116A\u11C1-", NEW_LOWER_CASE_MAPPINGS},
      {"\u2132\u17D2.=\u0338", NEW_LOWER_CASE_MAPPINGS},
      {"\u2132\u17D2.\u2260", NEW_LOWER_CASE_MAPPINGS},
      {"\uA9D0\u04C0\u1BAA\u08F6\uFF0E\uB235", NEW_LOWER_CASE_MAPPINGS},
      {"\uA9D0\u04C0\u1BAA\u08F6\uFF0E\u1102\u116F\u11BC", NEW_LOWER_CASE_MAPPINGS},
      {"\uA9D0\u04C0\u1BAA\u08F6.\uB235", NEW_LOWER_CASE_MAPPINGS},
      {"\uA9D0\u04C0\u1BAA\u08F6.\u1102\u116F\u11BC", NEW_LOWER_CASE_MAPPINGS},
      {"\u3002\u3002\u10A3\u226F", GEORGIAN_CAPITALS},
      {"\u3002\u3002\u10A3>\u0338", GEORGIAN_CAPITALS},
      {"\u06B9\uFF0E\u1873\u115F", NEW_IGNORED},
      {"\u06B9.\u1873\u115F", NEW_IGNORED},
      {"SS\uAAF6\u18A5.\u22B6\u10C1\u10B6", GEORGIAN_CAPITALS},
      {"Ss\uAAF6\u18A5.\u22B6\u10C1\u2D16", GEORGIAN_CAPITALS},
      {"\u10BA.\u03A3", GEORGIAN_CAPITALS},
      {"\u10BA.\u03C2", GEORGIAN_CAPITALS},
      {"\u10BA.\u03C3", GEORGIAN_CAPITALS},
      {"\u10A1\u755D.<\u0338", GEORGIAN_CAPITALS},
      {"\u10A1\u755D.\u226E", GEORGIAN_CAPITALS},
      {"\U0001F57C\uFF0E\uFFA0", NEW_IGNORED},
      {"\U0001F57C.\u1160", NEW_IGNORED},
      {"\u03C2\u10C5\u3002\u075A", GEORGIAN_CAPITALS},
      {"\u03A3\u10C5\u3002\u075A", GEORGIAN_CAPITALS},
      {"\u03A3\u10C5.\u075A", GEORGIAN_CAPITALS},
      {"\U00010A57.\u10A9\u10B5", GEORGIAN_CAPITALS},
      {"\U00010A57.\u10A9\u2D15", GEORGIAN_CAPITALS},
      {"\u10B5\u3002\u06F0\u226E\u00DF\u0745", GEORGIAN_CAPITALS},
      {"\u10B5\u3002\u06F0<\u0338\u00DF\u0745", GEORGIAN_CAPITALS},
      {"\u10B5\u3002\u06F0\u226ESS\u0745", GEORGIAN_CAPITALS},
      {"\u10B5\u3002\u06F0<\u0338SS\u0745", GEORGIAN_CAPITALS},
      {"\u10B5\u3002\u06F0\u226ESs\u0745", GEORGIAN_CAPITALS},
      {"\u10B5\u3002\u06F0<\u0338Ss\u0745", GEORGIAN_CAPITALS},
      {"\u10B5.\u06F0<\u0338SS\u0745", GEORGIAN_CAPITALS},
      {"\u10B5.\u06F0\u226ESS\u0745", GEORGIAN_CAPITALS},
      {"\u10B5.\u06F0\u226ESs\u0745", GEORGIAN_CAPITALS},
      {"\u10B5.\u06F0<\u0338Ss\u0745", GEORGIAN_CAPITALS},
      {"\u10B6\u0366.", GEORGIAN_CAPITALS},
      {"\u08BB.\u10A3\U0001E012", GEORGIAN_CAPITALS},
      {"\u650C\uABED.\u1896-\u10B8", GEORGIAN_CAPITALS},
      {"\U0001F0B4\u10AB.\u226E", GEORGIAN_CAPITALS},
      {"\U0001F0B4\u10AB.<\u0338", GEORGIAN_CAPITALS},
      {"\U0001D175\u30029\U0001E008\u4B3A1.", NEW_IGNORED},
      {"\u17B4.\uCB87-", NEW_IGNORED},
      {"\u17B4.\u110D\u1170\u11AE-", NEW_IGNORED},
      {"\u10C1\u10B16\u0318\u3002\u00DF\u1B03", GEORGIAN_CAPITALS},
      {"\u10C1\u10B16\u0318\u3002SS\u1B03", GEORGIAN_CAPITALS},
      {"\u10C1\u2D116\u0318\u3002Ss\u1B03", GEORGIAN_CAPITALS},
      {"\u10C1\u10B16\u0318.SS\u1B03", GEORGIAN_CAPITALS},
      {"\u10C1\u2D116\u0318.Ss\u1B03", GEORGIAN_CAPITALS},
  };
  return skips;
}

std::optional<knb::Url> parse_entry(const json& entry) {
  const std::string input = entry.at("input").get<std::string>();
  if (entry.contains("base") && !entry.at("base").is_null()) {
    return knb::url_parse(input, std::string_view(entry.at("base").get<std::string>()));
  }
  return knb::url_parse(input, nullptr);
}

std::string describe(const json& entry) {
  return "input " + json(entry.at("input")).dump() + " base " +
         (entry.contains("base") ? entry.at("base").dump() : std::string("null"));
}

TEST(UrlWpt, EveryEntryOfUrlTestDataMatches) {
  const json data = load_fixture("urltestdata.json");
  ASSERT_TRUE(data.is_array());
  size_t checked = 0;
  for (const json& entry : data) {
    if (entry.is_string()) continue;  // comments
    SCOPED_TRACE(describe(entry));
    const auto url = parse_entry(entry);
    ++checked;
    if (entry.value("failure", false)) {
      EXPECT_FALSE(url.has_value()) << "parsed to " << (url ? url->href() : "");
      continue;
    }
    ASSERT_TRUE(url.has_value()) << "failed to parse";
    EXPECT_EQ(url->href(), entry.at("href").get<std::string>());
    EXPECT_EQ(url->protocol(), entry.at("protocol").get<std::string>());
    EXPECT_EQ(url->username, entry.at("username").get<std::string>());
    EXPECT_EQ(url->password, entry.at("password").get<std::string>());
    EXPECT_EQ(url->host_port(), entry.at("host").get<std::string>());
    EXPECT_EQ(url->hostname(), entry.at("hostname").get<std::string>());
    EXPECT_EQ(url->port_text(), entry.at("port").get<std::string>());
    EXPECT_EQ(url->pathname(), entry.at("pathname").get<std::string>());
    EXPECT_EQ(url->search(), entry.at("search").get<std::string>());
    EXPECT_EQ(url->hash(), entry.at("hash").get<std::string>());
    if (entry.contains("origin")) {
      EXPECT_EQ(url->origin(), entry.at("origin").get<std::string>());
    }
    // The serialisation must read back as itself, or a gate that re-parses an href could see a
    // different address than the one it checked.
    const auto again = knb::url_parse(url->href(), nullptr);
    ASSERT_TRUE(again.has_value()) << "href does not re-parse: " << url->href();
    EXPECT_EQ(again->href(), url->href());
  }
  EXPECT_GT(checked, 800u);
}

// IDNA data is checked the way the WPT harness does it: as the host of "https://<input>/x".
// Gives how many entries were skipped by the list above.
size_t expect_hosts_match(const json& data) {
  size_t skipped = 0;
  for (const json& entry : data) {
    if (entry.is_string()) continue;
    const std::string input = entry.at("input").get<std::string>();
    SCOPED_TRACE("idna input " + json(input).dump());
    // Skipped: the empty text cannot be a host of "https:///x", which reads "x" as the host.
    if (input.empty()) continue;
    if (const auto skip = idna_data_skips().find(input); skip != idna_data_skips().end()) {
      std::cout << "skipped idna input " << json(input).dump() << ": " << skip->second << "\n";
      ++skipped;
      continue;
    }
    const auto url = knb::url_parse("https://" + input + "/x", nullptr);
    if (entry.at("output").is_null()) {
      EXPECT_FALSE(url.has_value()) << "parsed to host " << (url ? url->host_port() : "");
    } else {
      if (!url) {
        ADD_FAILURE() << "failed to parse";
        continue;
      }
      EXPECT_EQ(url->host_port(), entry.at("output").get<std::string>());
    }
  }
  return skipped;
}

TEST(UrlWpt, EveryEntryOfIdnaTestV2Matches) {
  const json data = load_fixture("IdnaTestV2.json");
  ASSERT_TRUE(data.is_array());
  // Every listed skip must still match an entry, so the list cannot silently outlive the data.
  EXPECT_EQ(expect_hosts_match(data), idna_data_skips().size());
}

TEST(UrlWpt, EveryEntryOfToAsciiMatchesWhenPresent) {
  const std::string path = std::string(KNB_SHARED_DIR) + "/data/wpt-url/toascii.json";
  if (!std::ifstream(path)) GTEST_SKIP() << "toascii.json is not in the shared WPT data copy";
  const json data = load_fixture("toascii.json");
  ASSERT_TRUE(data.is_array());
  expect_hosts_match(data);
}

}  // namespace
