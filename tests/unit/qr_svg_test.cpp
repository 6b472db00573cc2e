/*
 * Checks the SVG drawing of QR codes and the device-link commands that use it. Every render uses
 * one shared QrPicture built from the build settings. squares_of reads the single dark path back
 * into squares, so the tests can compare module size, canvas size, finder corners and drawing
 * order with a per-version table. Other tests cover repeatable output, refusal of over-long
 * content, link-code checking, the portal link address, and nmb_qr replying with the rendered
 * document minus its XML declaration.
 */
#include "bridge/qr_svg.h"

#include <cstdio>
#include <regex>

#include <gtest/gtest.h>

#include "bridge/device_link.h"
#include "bridge/dispatch.h"
#include "build_settings.h"
#include "fake/fake_shell.h"

namespace knb {
namespace {

// Shared by every render here, so nmb_qr's reply can be compared byte for byte with a direct
// qr_svg call.
const QrPicture LINK_PICTURE{QR_TARGET_SIZE, QR_DARK_COLOR, QR_LIGHT_COLOR};

// One dark square as read back from the path: top-left corner x, y and side m, all in pixels.
struct Square {
  int x, y, m;
};

// Reads the path back, requiring every square in the exact "Mx yhmvmHxVy" form with nothing
// between squares.
std::vector<Square> squares_of(const std::string& svg) {
  // The search depends on the dark colour being #0f172a. Any other QR_DARK_COLOR fails the
  // expectation below, and the function returns no squares.
  const std::string open = "<path fill=\"#0f172a\" d=\"";
  const size_t begin = svg.find(open);
  EXPECT_NE(begin, std::string::npos) << svg.substr(0, 300);
  if (begin == std::string::npos) return {};
  const size_t from = begin + open.size();
  // The path data runs up to the closing quote of the d attribute.
  const std::string data = svg.substr(from, svg.find('"', from) - from);
  std::vector<Square> out;
  const char* p = data.c_str();
  while (*p != '\0') {
    int x, y, h, v, hx, vy, used = 0;
    // %n records how many characters this square used so p can step past it. %n is only reached
    // when the whole format matched, so on a partial match used stays 0 and the loop stops instead
    // of spinning in place.
    const int read = std::sscanf(p, "M%d %dh%dv%dH%dV%d%n", &x, &y, &h, &v, &hx, &vy, &used);
    if (read != 6 || used == 0) {
      ADD_FAILURE() << "malformed path data at: " << std::string(p).substr(0, 40);
      break;
    }
    // A square needs equal sides and must return to its start, as in "M8 0h8v8H8V0".
    EXPECT_EQ(h, v);
    EXPECT_EQ(hx, x);
    EXPECT_EQ(vy, y);
    out.push_back({x, y, h});
    p += used;
  }
  return out;
}

bool has_square(const std::vector<Square>& squares, int x, int y) {
  for (const Square& s : squares) {
    if (s.x == x && s.y == y) return true;
  }
  return false;
}

// Device-link addresses (and two shorter texts for the versions a link address never needs),
// each well inside the byte capacity of its version at level M and beyond that of the one below.
struct VersionCase {
  int version;
  std::string content;
  int modules, module_size, side;
};

// In every row, side equals modules times module_size. module_size is the smallest size that
// brings side to at least 160: for 21 modules, 7 px gives 147 and 8 px gives 168.
const std::vector<VersionCase>& version_cases() {
  static const std::vector<VersionCase> cases = {
      {1, "KELU-NIMBO", 21, 8, 168},
      {2, "https://kelu.vn/x", 25, 7, 175},
      {3, "https://a.vn/link?code=ABCD-1234", 29, 6, 174},
      {4, "https://my-portal.example.net/link?code=ABCD-1234", 33, 5, 165},
      {5, "https://customer-portal.long-host-name.example.net/link?code=ABCD-1234", 37, 5, 185},
      {6, "https://customer-portal.even-longer-host-name.eu-central-1.example.net/link?code=ABCD-1234", 41, 4, 164},
  };
  return cases;
}

// For each version, checks that the canvas is side by side, that every square is exactly one
// module on the module grid, and that the drawing reaches the right and bottom edges.
TEST(QrSvgTest, SmallestVersionGivesTheSizeOfTheTable) {
  for (const VersionCase& c : version_cases()) {
    SCOPED_TRACE("version " + std::to_string(c.version));
    auto svg = qr_svg(c.content, LINK_PICTURE);
    ASSERT_TRUE(svg.ok()) << svg.error().message;
    const std::string side = std::to_string(c.side);
    EXPECT_NE(svg->find("width=\"" + side + "\" height=\"" + side + "\" viewBox=\"0 0 " + side + " " + side + "\""),
              std::string::npos);
    const auto squares = squares_of(*svg);
    ASSERT_FALSE(squares.empty());
    int max_x = 0, max_y = 0;
    for (const Square& s : squares) {
      EXPECT_EQ(s.m, c.module_size);
      EXPECT_EQ(s.x % c.module_size, 0);
      EXPECT_EQ(s.y % c.module_size, 0);
      max_x = std::max(max_x, s.x + s.m);
      max_y = std::max(max_y, s.y + s.m);
    }
    // No quiet zone: the corners of the three finder patterns are dark and touch the edges.
    const int last = (c.modules - 1) * c.module_size;
    EXPECT_TRUE(has_square(squares, 0, 0));
    EXPECT_TRUE(has_square(squares, last, 0));
    EXPECT_TRUE(has_square(squares, 0, last));
    EXPECT_EQ(max_x, c.side);
    EXPECT_EQ(max_y, c.side);
  }
}

// The exact prefix for version 1 checks four things: the XML declaration comes first, the white
// background rect precedes the path, and the first two modules sit at (0,0) and (8,0).
TEST(QrSvgTest, DocumentShape) {
  auto svg = qr_svg(version_cases()[0].content, LINK_PICTURE);
  ASSERT_TRUE(svg.ok());
  // rfind with start position 0 can only match at the beginning, so this is a starts-with test.
  EXPECT_EQ(svg->rfind("<?xml ", 0), 0u);
  EXPECT_NE(svg->find(R"(<svg xmlns="http://www.w3.org/2000/svg" version="1.1" width="168" height="168" )"
                      R"(viewBox="0 0 168 168" shape-rendering="crispEdges">)"
                      R"(<rect x="0" y="0" width="168" height="168" fill="#ffffff"/><path fill="#0f172a" d="M0 0h8v8H0V0M8 0h8v8H8V0)"),
            std::string::npos)
      << *svg;
  // Row by row from the top, left to right within a row.
  const auto squares = squares_of(*svg);
  // Each square must follow the one before it in row-major order.
  for (size_t i = 1; i < squares.size(); ++i) {
    const Square& a = squares[i - 1];
    const Square& b = squares[i];
    EXPECT_TRUE(a.y < b.y || (a.y == b.y && a.x < b.x)) << i;
  }
}

TEST(QrSvgTest, SameContentGivesTheSameTextAndTooLongContentFails) {
  const std::string link = link_url("ABCD-1234");
  auto first = qr_svg(link, LINK_PICTURE);
  auto second = qr_svg(link, LINK_PICTURE);
  ASSERT_TRUE(first.ok() && second.ok());
  EXPECT_EQ(*first, *second);
  // 3000 bytes exceeds what any QR version holds in byte mode (2953 at most), so the render must
  // fail.
  EXPECT_FALSE(qr_svg(std::string(3000, 'x'), LINK_PICTURE).ok());
}

// ---- The device-link commands ---------------------------------------------------------------

TEST(LinkCodeTest, OnlyNinePlainAsciiBytesWithTheHyphenInTheMiddle) {
  // Only uppercase ASCII letters and digits, four on each side of one hyphen, pass. Lowercase, a
  // missing or replaced hyphen, extra bytes, spaces, non-ASCII, a newline and a NUL all fail. The
  // NUL case uses the length constructor so the NUL stays as the ninth byte.
  const std::pair<std::string, bool> cases[] = {
      {"ABCD-1234", true},   {"1234-WXYZ", true},    {"A1B2-C3D4", true},   {"abcd-1234", false},
      {"ABCD1234", false},   {"ABCD-12345", false},  {"ABCD_1234", false},  {" ABCD-1234", false},
      {"ABCD-1234 ", false}, {"ABCD-123É", false},   {"ÀBC-1234", false},   {"", false},
      {"ABCD-12\n4", false}, {std::string("ABCD-123\0", 9), false},         {"ABCDE1234", false},
  };
  for (const auto& [code, expected] : cases) EXPECT_EQ(is_link_code(code), expected) << code;
}

TEST(LinkCodeTest, LinkAddressOnThePortal) {
  EXPECT_EQ(link_url("ABCD-1234"), "https://" + std::string(settings::PORTAL_HOST) + "/link?code=ABCD-1234");
}

// The main window is on a portal page before the command runs. The reply must start at <svg, carry
// no XML declaration, and equal the direct render from <svg onward.
TEST(NmbQrTest, ReplyIsThePictureOfTheLinkAddressFromItsRootElement) {
  testing::FakeApp app;
  auto main = app.add_window("main");
  auto portal_page = url_parse("https://" + std::string(settings::PORTAL_HOST) + "/nimbo");
  ASSERT_TRUE(portal_page.has_value());
  main->current_url = *portal_page;
  const std::string reply = nmb_qr(app, main, "ABCD-1234");
  auto document = qr_svg(link_url("ABCD-1234"), LINK_PICTURE);
  ASSERT_TRUE(document.ok());
  EXPECT_EQ(reply.rfind("<svg", 0), 0u);
  EXPECT_EQ(reply.find("<?xml"), std::string::npos);
  EXPECT_EQ(reply, document->substr(document->find("<svg")));
  std::smatch size;
  ASSERT_TRUE(std::regex_search(reply, size, std::regex(R"re(width="(\d+)" height="(\d+)")re")));
  EXPECT_EQ(size[1], size[2]);
  // The canvas must be square and at least 160 px wide.
  EXPECT_GE(std::stoi(size[1]), 160);
  EXPECT_EQ(nmb_qr(app, main, "ABCD-1234"), reply);
  // A second call gives the same text, and neither call writes a log line.
  EXPECT_TRUE(app.log.empty()) << ::testing::PrintToString(app.log);
}

}  // namespace
}  // namespace knb
