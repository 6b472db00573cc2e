// The offline page as the shell serves it: its document head, the elements of its body in order
// with their texts, that it carries nothing but itself (no script, image or outside resource),
// and every rule of its style sheet, light and dark.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>
#include <vector>

#include "build_settings.h"
#include "fake/fake_shell.h"
#include "lib/shell_page.h"

namespace knb::testing {
namespace {

// Asks the shell's scheme handler for the offline address and keeps the body the callback hands
// back; if the callback never runs the result is empty.
std::string offline_page() {
  FakeApp app;
  std::string body;
  serve_shell_page(app, SchemeRequest{"knbshell://knbshell.localhost/offline.html", "GET"},
                   [&](SchemeResponse r) { body = std::move(r.body); });
  return body;
}

// Text after the first occurrence of open up to the next close; empty when either is missing, for
// example between("<b>x</b>", "<b>", "</b>") gives "x".
std::string between(const std::string& text, const std::string& open, const std::string& close) {
  size_t start = text.find(open);
  if (start == std::string::npos) return {};
  start += open.size();
  size_t end = text.find(close, start);
  return end == std::string::npos ? std::string{} : text.substr(start, end - start);
}

// Each run of white space becomes one space and both ends are trimmed, so "  a \n b " gives "a b"
// and text made only of spaces gives "".
std::string collapse_space(const std::string& text) {
  std::string out = std::regex_replace(text, std::regex(R"(\s+)"), " ");
  size_t first = out.find_first_not_of(' ');
  size_t last = out.find_last_not_of(' ');
  return first == std::string::npos ? std::string{} : out.substr(first, last - first + 1);
}

// The markup with the white space between tags taken out.
std::string markup_of(const std::string& html) {
  // Spaces are removed only between a closing and an opening angle bracket, so "<p> a </p>\n <ul>"
  // becomes "<p> a </p><ul>" and text inside elements keeps its inner spacing.
  return std::regex_replace(collapse_space(html), std::regex(R"(>\s+<)"), "><");
}

// The style sheet as {"media|selector" -> {property -> value}}; rules outside a media block have
// an empty media. Enough of CSS for a sheet of plain rules and one level of @media.
using Style = std::map<std::string, std::map<std::string, std::string>>;

// Reads rules left to right; for an @media block it counts braces to find the matching close and
// reads the inside again with the condition as its media, for example "@media (x){a{b:c}}"
// recurses on "a{b:c}" with media "(x)".
void read_rules(const std::string& text, const std::string& media, Style& style) {
  size_t at = 0;
  while (true) {
    size_t open = text.find('{', at);
    if (open == std::string::npos) return;
    std::string selector = collapse_space(text.substr(at, open - at));
    if (selector.rfind("@media", 0) == 0) {
      int depth = 1;
      size_t end = open + 1;
      // The loop leaves end one past the matching closing brace, hence the length end - open - 2
      // on the next line, which leaves out both braces.
      for (; end < text.size() && depth > 0; ++end) depth += text[end] == '{' ? 1 : text[end] == '}' ? -1 : 0;
      // Cutting the six characters of "@media" and trimming leaves the bare condition, such as
      // "(prefers-color-scheme: dark)", which is the form the expected keys use.
      read_rules(text.substr(open + 1, end - open - 2), collapse_space(selector.substr(6)), style);
      at = end;
      continue;
    }
    size_t close = text.find('}', open);
    std::string block = text.substr(open + 1, close - open - 1);
    // Top-level rules get keys such as "|body"; a selector repeated later adds to the same map,
    // and a property written twice keeps its last value.
    auto& properties = style[media + "|" + selector];
    for (size_t from = 0; from < block.size();) {
      size_t semi = block.find(';', from);
      std::string declaration = block.substr(from, semi == std::string::npos ? std::string::npos : semi - from);
      // A declaration without a colon, such as the empty text after the final semicolon, is
      // skipped.
      if (size_t colon = declaration.find(':'); colon != std::string::npos)
        properties[collapse_space(declaration.substr(0, colon))] = collapse_space(declaration.substr(colon + 1));
      if (semi == std::string::npos) break;
      from = semi + 1;
    }
    at = close + 1;
  }
}

// Both the title and the retry link are built from the domain in the build settings, which the
// served page must already have substituted for its placeholder.
const std::string DOMAIN(settings::SECOND_BRAND_DOMAIN);
const std::string TITLE = "Không kết nối được " + DOMAIN;

TEST(OfflinePage, HeadDeclaresVietnameseUtf8AndTheDeviceWidth) {
  std::string page = offline_page();
  std::string head = markup_of(between(page, "<head>", "</head>"));
  // rfind at position 0 tests that the page starts with the doctype.
  EXPECT_EQ(page.rfind("<!DOCTYPE html>", 0), 0u);
  EXPECT_THAT(page, ::testing::HasSubstr("<html lang=\"vi\">"));
  EXPECT_EQ(head.rfind("<meta charset=\"utf-8\">"
                       "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
                       "<title>" + TITLE + "</title><style>", 0), 0u)
      << head;
}

TEST(OfflinePage, BodyIsOneBoxWithItsFiveElementsInOrder) {
  // The whole body is compared exactly after white space between tags is removed, so any extra
  // attribute, element or change of order fails.
  EXPECT_EQ(markup_of(between(offline_page(), "<body>", "</body>")),
            "<div class=\"hop\">"
            "<div class=\"cham\">!</div>"
            "<h1>" + TITLE + "</h1>"
            "<p>Ứng dụng không liên lạc được với máy chủ. Kiểm tra lại đường mạng rồi thử lại.</p>"
            "<a class=\"nut\" href=\"https://" + DOMAIN + "/dashboard\">Thử lại</a>"
            "<ul>"
            "<li>Kiểm tra Wi-Fi hoặc dây mạng</li>"
            "<li>Nếu đang dùng VPN hoặc proxy, thử tắt đi</li>"
            "<li>Dữ liệu của bạn vẫn an toàn trên máy chủ</li>"
            "</ul>"
            "</div>");
}

TEST(OfflinePage, CarriesNothingButItselfAndOneStyleElement) {
  std::string page = offline_page();
  // Each of these would load or run something from outside the page; the last is the domain
  // placeholder, which must not survive substitution.
  for (const char* outside : {"<script", "<img", "<link", "<iframe", "<object", "<embed", "src=", "url(", "@import",
                              "@font-face", "@SECOND_BRAND_DOMAIN@"})
    EXPECT_EQ(page.find(outside), std::string::npos) << outside;
  // Removing every "<style>" shortens the page by its seven characters only if it occurs exactly
  // once; two occurrences would remove fourteen.
  EXPECT_EQ(std::regex_replace(page, std::regex("<style>"), "").size(), page.size() - 7) << "exactly one style element";
}

TEST(OfflinePage, StyleIsTheLightSchemeWithItsDarkCounterpart) {
  Style style;
  // Parsing starts with an empty media, so the sheet's top-level rules get keys beginning with
  // "|".
  read_rules(between(offline_page(), "<style>", "</style>"), "", style);
  const std::string fonts = "-apple-system, BlinkMacSystemFont, \"Segoe UI\", Roboto, \"Helvetica Neue\", Arial, sans-serif";
  const std::string dark = "(prefers-color-scheme: dark)";
  Style expected = {
      {"|:root", {{"color-scheme", "light dark"}}},
      {"|*", {{"box-sizing", "border-box"}}},
      {"|body",
       {{"margin", "0"}, {"min-height", "100vh"}, {"display", "flex"}, {"align-items", "center"},
        {"justify-content", "center"}, {"font", "15px/1.6 " + fonts}, {"background", "#f5f7fa"},
        {"color", "#1f2937"}, {"padding", "24px"}}},
      {"|.hop", {{"max-width", "460px"}, {"text-align", "center"}}},
      {"|.cham",
       {{"width", "56px"}, {"height", "56px"}, {"border-radius", "50%"}, {"margin", "0 auto 20px"},
        {"background", "#fff1f0"}, {"color", "#cf1322"}, {"font-size", "28px"}, {"line-height", "56px"}}},
      {"|h1", {{"font-size", "20px"}, {"font-weight", "600"}, {"margin", "0 0 10px"}}},
      {"|p", {{"margin", "0 0 22px"}, {"color", "#6b7280"}}},
      {"|.nut",
       {{"display", "inline-block"}, {"padding", "10px 22px"}, {"border-radius", "8px"},
        {"text-decoration", "none"}, {"background", "#2f54eb"}, {"color", "#fff"}, {"font-weight", "600"}}},
      {"|ul",
       {{"text-align", "left"}, {"margin", "26px auto 0"}, {"padding-left", "20px"}, {"color", "#9ca3af"},
        {"font-size", "13px"}}},
      {dark + "|body", {{"background", "#111827"}, {"color", "#e5e7eb"}}},
      {dark + "|.cham", {{"background", "#3f1d1d"}, {"color", "#ff7875"}}},
      {dark + "|p", {{"color", "#9ca3af"}}},
  };
  // The maps are compared whole, so an extra rule or property fails as much as a changed value.
  EXPECT_EQ(style, expected);
}

}  // namespace
}  // namespace knb::testing
