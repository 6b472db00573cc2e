// The activation token a second start hands over: which texts may reach GTK and the compositor,
// which of the two platform-data keys wins, and the user time an X11 startup id carries.
#include <gtest/gtest.h>

#include <string>

#include "activation_token.h"

namespace knb::gtk {
namespace {

TEST(ActivationToken, KeepsTokensAsDesktopsMakeThem) {
  for (const std::string token : {"gnome-shell/kelu-nimbo/2154-12-host_TIME4242",
                                  "0a1b2c3d-4e5f-6789-abcd-ef0123456789", "kwin-42", "_TIME1"})
    EXPECT_EQ(usable_activation_token(token), token);
  EXPECT_EQ(usable_activation_token(std::string(1024, 'a')), std::string(1024, 'a'));
}

TEST(ActivationToken, DropsWhatNoDesktopSends) {
  const std::string refused[] = {"",           std::string(1025, 'a'), "has space",  "tab\there",
                                 "line\nbreak", std::string("nul\0x", 5), "\x7f",       "caf\xc3\xa9",
                                 "\xff\xfe"};
  for (const std::string& text : refused) EXPECT_EQ(usable_activation_token(text), std::nullopt) << text;
}

TEST(ActivationToken, PrefersTheActivationTokenAndFallsBackToAUsableStartupId) {
  EXPECT_EQ(pick_activation_token("wl-1", "x11_TIME5"), "wl-1");
  EXPECT_EQ(pick_activation_token(std::nullopt, "x11_TIME5"), "x11_TIME5");
  EXPECT_EQ(pick_activation_token("bad token", "x11_TIME5"), "x11_TIME5");
  EXPECT_EQ(pick_activation_token("wl-1", std::nullopt), "wl-1");
  EXPECT_EQ(pick_activation_token(std::nullopt, std::nullopt), std::nullopt);
  EXPECT_EQ(pick_activation_token("", "also bad"), std::nullopt);
}

TEST(ActivationToken, ReadsTheUserTimeOfAStartupId) {
  struct Case {
    const char* id;
    std::optional<uint32_t> time;
  } cases[] = {
      {"launcher/kelu/1-2-host_TIME4242", 4242u},
      {"_TIME1", 1u},
      {"a_TIME1_TIME77", 77u},  // the last mark counts
      {"x_TIME4294967295", 4294967295u},
      {"x_TIME4294967296", std::nullopt},  // past 32 bits
      {"x_TIME00000000001", std::nullopt},  // more than ten digits
      {"x_TIME0", std::nullopt},            // CurrentTime says nothing
      {"x_TIME", std::nullopt},
      {"x_TIME12a", std::nullopt},
      {"x_TIME-5", std::nullopt},
      {"x_time12", std::nullopt},
      {"0a1b2c3d-4e5f", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(startup_id_time(c.id), c.time) << c.id;
}

}  // namespace
}  // namespace knb::gtk
