// Notification texts are cut by characters, not bytes: Vietnamese titles are up to three bytes a
// letter, and a cut inside a sequence would hand the notification service broken UTF-8.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake/fake_shell.h"
#include "notify/notifications.h"

namespace knb {
namespace {

using knb::testing::FakeApp;

std::string repeated(std::string_view piece, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(TruncateChars, CutsAtCharacterBoundaries) {
  struct Case {
    std::string text;
    size_t n;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"", 0, ""},
      {"", 5, ""},
      {"abc", 0, ""},
      {"ệ", 0, ""},
      {"abc", 3, "abc"},
      {"abcd", 3, "abc"},
      {"ệệệ", 2, "ệệ"},
      {"ệệệ", 3, "ệệệ"},
      {"aệb", 2, "aệ"},
      {"😀😀", 1, "😀"},
      // A base letter and its combining mark are two characters; the cut may part them.
      {"e\u0301e\u0301", 1, "e"},
      {"e\u0301e\u0301", 2, "e\u0301"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(truncate_chars(c.text, c.n), c.expected) << c.text << " to " << c.n;
  }
}

TEST(ShowNotification, TitleAndBodyAreCutToTheirLimits) {
  struct Case {
    const char* name;
    std::string title, body;
    std::string shown_title, shown_body;
  };
  const std::string t120 = repeated("a", 120);
  const std::string v120 = repeated("ệ", 120);  // 360 bytes
  const std::string b400 = repeated("b", 400);
  const std::string bv400 = repeated("ở", 400);
  const std::vector<Case> cases = {
      {"exact limits", t120, b400, t120, b400},
      {"one over", t120 + "z", b400 + "z", t120, b400},
      {"precomposed letters count once", v120, bv400, v120, bv400},
      {"precomposed letters one over", v120 + "ệ", bv400 + "ở", v120, bv400},
      {"mark after the limit", repeated("a", 119) + "e\u0301", "x", repeated("a", 119) + "e", "x"},
      {"empty texts", "", "", "", ""},
      // Markup is the backend's to escape for its service; the shell passes the text unchanged.
      {"markup characters pass", "<b>x</b> &lt;", "<a href=\"https://evil.example\">y</a>",
       "<b>x</b> &lt;", "<a href=\"https://evil.example\">y</a>"},
      {"cut at the first NUL", std::string("Hóa đơn\0<tail>", 17), std::string("a\0b\0c", 5), "Hóa đơn", "a"},
      {"NUL first", std::string("\0x", 2), std::string("\0", 1), "", ""},
      {"NUL after the limit", t120 + std::string("\0z", 2), b400 + "z" + std::string("\0", 1), t120, b400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeApp app;
    show_notification(app, c.title, c.body);
    ASSERT_EQ(app.notifications.size(), 1u);
    EXPECT_EQ(app.notifications[0].first, c.shown_title);
    EXPECT_EQ(app.notifications[0].second, c.shown_body);
    EXPECT_TRUE(app.log.empty());
  }
}

TEST(ShowNotification, ServiceFailureWritesOneLineAndReturns) {
  FakeApp app;
  app.fail_notify = Error{"org.freedesktop.Notifications is not available"};
  show_notification(app, "Tiêu đề", "Nội dung");
  EXPECT_EQ(app.calls, (std::vector<std::string>{
                           "notify Tiêu đề",
                           "log [bridge] không hiện được thông báo: "
                           "org.freedesktop.Notifications is not available"}));
}

}  // namespace
}  // namespace knb
