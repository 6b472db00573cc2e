// Notification bodies reach a markup-reading server as the text the shell meant, never as markup.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "notification_text.h"

namespace knb::gtk {
namespace {

TEST(NotificationBodyText, MarkupCharactersAreEscapedOnlyForAMarkupServer) {
  struct Case {
    std::string body, for_markup_server;
  };
  const std::vector<Case> cases = {
      {"", ""},
      {"Hóa đơn #12 đã thanh toán", "Hóa đơn #12 đã thanh toán"},
      {"<b>x</b>", "&lt;b&gt;x&lt;/b&gt;"},
      // An entity stays the letters the page wrote, not the character it names.
      {"&lt;script&gt; &amp; &#60;", "&amp;lt;script&amp;gt; &amp;amp; &amp;#60;"},
      {"<a href=\"https://evil.example/\">mở</a>", "&lt;a href=\"https://evil.example/\"&gt;mở&lt;/a&gt;"},
      {"it's <img src='x'>", "it's &lt;img src='x'&gt;"},
      {"vào menu \"Kiểm tra cập nhật\" để cài.", "vào menu \"Kiểm tra cập nhật\" để cài."},
      {"a > b && c < d", "a &gt; b &amp;&amp; c &lt; d"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(notification_body_text(c.body, true), c.for_markup_server) << c.body;
    EXPECT_EQ(notification_body_text(c.body, false), c.body) << c.body;
  }
}

}  // namespace
}  // namespace knb::gtk
