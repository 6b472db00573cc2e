/*
 * Tests turning system icon bitmaps into RGBA images, building the default window icon through a
 * loader, and decoding the embedded PNG icon. bgra and mask build input buffers pixel by pixel and
 * alphas reads the alpha bytes back out of a result. The cases cover the fallback size, which
 * source gives transparency, length mismatches between bitmaps and size, and empty or damaged PNG
 * data.
 */
#include "config/window_icon.h"

#include <gtest/gtest.h>

#include "config/generated.h"

namespace knb {
namespace {

// Pixels as the system hands them: blue, green, red, alpha.
std::vector<uint8_t> bgra(std::initializer_list<std::array<uint8_t, 4>> pixels) {
  // Pixels are appended in the order given, so a w×h bitmap needs exactly w×h entries.
  std::vector<uint8_t> out;
  for (const auto& p : pixels) out.insert(out.end(), p.begin(), p.end());
  return out;
}
// A mask as 32-bit pixels; only the first byte of each counts.
std::vector<uint8_t> mask(std::initializer_list<uint8_t> first_bytes) {
  std::vector<uint8_t> out;
  // The filler bytes 0x11, 0x22, 0x33 would change the result if anything but the first byte of a
  // mask pixel were read.
  for (uint8_t b : first_bytes) out.insert(out.end(), {b, 0x11, 0x22, 0x33});
  return out;
}
std::vector<uint8_t> alphas(const RgbaImage& image) {
  std::vector<uint8_t> out;
  // Starting at 3 and stepping by 4 picks the alpha byte of every RGBA pixel.
  for (size_t i = 3; i < image.rgba.size(); i += 4) out.push_back(image.rgba[i]);
  return out;
}

TEST(WindowIconTest, LargeIconSizeOfZeroOrBelowCountsAs32) {
  // Only zero and negative sizes become 32; any positive size, even 1, is kept.
  const std::pair<int, int> cases[] = {{0, 32}, {-1, 32}, {-300, 32}, {1, 1}, {48, 48}, {256, 256}};
  for (auto [reported, expected] : cases) EXPECT_EQ(large_icon_extent(reported), expected) << reported;
}

TEST(WindowIconTest, SystemReportingZeroGetsA32By32Icon) {
  std::vector<std::pair<int, int>> asked;
  // The loader records each size asked for and returns grey pixels with alpha 0x80 and no mask, so
  // the colour bitmap's own alpha is used.
  auto loader = [&](int w, int h) -> std::optional<IconBitmaps> {
    asked.emplace_back(w, h);
    IconBitmaps b{static_cast<uint32_t>(w), static_cast<uint32_t>(h), std::vector<uint8_t>(w * h * 4, 0x80), {}};
    return b;
  };
  auto icon = make_default_window_icon(0, 0, loader);
  ASSERT_TRUE(icon.has_value());
  EXPECT_EQ(asked, (std::vector<std::pair<int, int>>{{32, 32}}));
  EXPECT_EQ(icon->width, 32u);
  EXPECT_EQ(icon->height, 32u);
  EXPECT_EQ(icon->rgba.size(), 32u * 32u * 4u);
}

TEST(WindowIconTest, AllZeroAlphaTakesTransparencyFromTheMask) {
  // Mask values 0, 0xff, 0, 1 give alphas 255, 0, 255, 0; the first pixel's BGR 1, 2, 3 becomes
  // RGB 3, 2, 1.
  IconBitmaps b{2, 2, bgra({{1, 2, 3, 0}, {4, 5, 6, 0}, {7, 8, 9, 0}, {10, 11, 12, 0}}), mask({0, 0xff, 0, 1})};
  auto icon = icon_to_rgba(b);
  ASSERT_TRUE(icon.has_value());
  // Black mask: opaque; any other mask value: fully transparent. Blue and red change places.
  EXPECT_EQ(icon->rgba, (std::vector<uint8_t>{3, 2, 1, 255, 6, 5, 4, 0, 9, 8, 7, 255, 12, 11, 10, 0}));
}

TEST(WindowIconTest, AnyNonZeroAlphaKeepsTheColourImagesAlpha) {
  // The mask would make every pixel opaque; it must not be used.
  IconBitmaps b{3, 1, bgra({{1, 2, 3, 0}, {4, 5, 6, 128}, {7, 8, 9, 0}}), mask({0, 0, 0})};
  auto icon = icon_to_rgba(b);
  ASSERT_TRUE(icon.has_value());
  EXPECT_EQ(alphas(*icon), (std::vector<uint8_t>{0, 128, 0}));
  // The swap of blue and red still happens when the colour image's alpha is kept.
  EXPECT_EQ(icon->rgba[0], 3);
  EXPECT_EQ(icon->rgba[2], 1);
}

TEST(WindowIconTest, ShortMaskAppliesOverThePixelsBothHave) {
  // The mask covers only two of the three pixels: both black entries give 255, and the pixel
  // without a mask entry keeps alpha 0.
  IconBitmaps b{3, 1, bgra({{1, 1, 1, 0}, {2, 2, 2, 0}, {3, 3, 3, 0}}), mask({0, 0})};
  auto icon = icon_to_rgba(b);
  ASSERT_TRUE(icon.has_value());
  EXPECT_EQ(alphas(*icon), (std::vector<uint8_t>{255, 255, 0}));
}

TEST(WindowIconTest, UnusableIconsLeaveNoImage) {
  struct Case {
    const char* why;
    IconBitmaps bitmaps;
  };
  const Case cases[] = {
      {"monochrome icon: no colour bitmap", {2, 1, std::nullopt, mask({0, 0})}},
      {"colour bitmap read short", {2, 2, bgra({{1, 2, 3, 255}}), {}}},
      {"colour bitmap read long", {1, 1, bgra({{1, 2, 3, 255}, {1, 2, 3, 255}}), {}}},
      {"no alpha and no mask", {1, 1, bgra({{1, 2, 3, 0}}), {}}},
      {"empty size", {0, 0, std::vector<uint8_t>{}, {}}},
  };
  for (const auto& c : cases) EXPECT_FALSE(icon_to_rgba(c.bitmaps).has_value()) << c.why;
  // A loader that returns nothing and an empty IconLoader both leave no icon.
  EXPECT_FALSE(make_default_window_icon(32, 32, [](int, int) { return std::optional<IconBitmaps>{}; }));
  EXPECT_FALSE(make_default_window_icon(32, 32, IconLoader{}));
}

TEST(WindowIconTest, EmbeddedIconDecodesToRgba) {
  auto icon = decode_png_rgba(generated::window_icon_png());
  ASSERT_TRUE(icon.has_value());
  EXPECT_EQ(icon->width, 32u);
  EXPECT_EQ(icon->height, 32u);
  ASSERT_EQ(icon->rgba.size(), 32u * 32u * 4u);
  EXPECT_EQ(icon->rgba[3], 0) << "the rounded tile leaves the corner transparent";
  // Pixel (16, 16) of a 32-wide image starts at byte (16×32+16)×4 = 2112.
  const size_t centre = (16 * 32 + 16) * 4;
  EXPECT_EQ(icon->rgba[centre + 3], 255) << "the tile is opaque";
}

TEST(WindowIconTest, BrokenPngGivesNoImage) {
  const std::string png(generated::window_icon_png());
  EXPECT_FALSE(decode_png_rgba(""));
  EXPECT_FALSE(decode_png_rgba("not a png at all"));
  EXPECT_FALSE(decode_png_rgba(png.substr(0, png.size() / 2))) << "truncated";
  std::string damaged = png;
  // XOR with 0x5a flips bits of one byte in the middle while keeping the length.
  damaged[png.size() / 2] ^= 0x5a;
  EXPECT_FALSE(decode_png_rgba(damaged)) << "damaged image data fails its checksum";
}

}  // namespace
}  // namespace knb
