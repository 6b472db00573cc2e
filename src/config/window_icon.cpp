#include "config/window_icon.h"

#include <png.h>

#include <algorithm>
#include <memory>
#include <utility>

namespace knb {
namespace {

constexpr int DEFAULT_ICON_EXTENT = 32;

size_t byte_count(uint32_t width, uint32_t height) {
  return static_cast<size_t>(width) * height * 4;
}

bool all_alpha_zero(const std::vector<uint8_t>& bgra) {
  for (size_t i = 3; i < bgra.size(); i += 4)
    if (bgra[i] != 0) return false;
  return true;
}

// The mask's first byte per pixel is 0 where the icon is drawn and set where it is see-through.
void alpha_from_mask(std::vector<uint8_t>& bgra, const std::vector<uint8_t>& mask) {
  const size_t pixels = std::min(bgra.size(), mask.size()) / 4;
  for (size_t p = 0; p < pixels; ++p) bgra[p * 4 + 3] = mask[p * 4] == 0 ? 255 : 0;
}

void bgra_to_rgba(std::vector<uint8_t>& pixels) {
  for (size_t i = 0; i + 3 < pixels.size(); i += 4) std::swap(pixels[i], pixels[i + 2]);
}

}  // namespace

int large_icon_extent(int reported) { return reported <= 0 ? DEFAULT_ICON_EXTENT : reported; }

std::optional<RgbaImage> icon_to_rgba(const IconBitmaps& bitmaps) {
  if (!bitmaps.colour || bitmaps.width == 0 || bitmaps.height == 0) return std::nullopt;
  // A colour bitmap that was not read whole is no icon: a short read would show garbage rows.
  if (bitmaps.colour->size() != byte_count(bitmaps.width, bitmaps.height)) return std::nullopt;
  std::vector<uint8_t> pixels = *bitmaps.colour;
  if (all_alpha_zero(pixels)) {
    if (bitmaps.mask.empty()) return std::nullopt;
    alpha_from_mask(pixels, bitmaps.mask);
  }
  bgra_to_rgba(pixels);
  return RgbaImage{bitmaps.width, bitmaps.height, std::move(pixels)};
}

std::optional<RgbaImage> make_default_window_icon(int reported_width, int reported_height,
                                                  const IconLoader& load_icon) {
  if (!load_icon) return std::nullopt;
  auto bitmaps = load_icon(large_icon_extent(reported_width), large_icon_extent(reported_height));
  if (!bitmaps) return std::nullopt;
  return icon_to_rgba(*bitmaps);
}

std::optional<RgbaImage> decode_png_rgba(std::string_view png) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return std::nullopt;
  // Frees libpng's reading state on every path out of this function.
  std::unique_ptr<png_image, void (*)(png_imagep)> guard(&image, png_image_free);
  image.format = PNG_FORMAT_RGBA;
  if (image.width == 0 || image.height == 0) return std::nullopt;
  std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) return std::nullopt;
  return RgbaImage{image.width, image.height, std::move(rgba)};
}

}  // namespace knb
