// The default window icon: an RGBA image made from the application's own icon. The window shell
// gives it to the windows it builds and hands it out to the tray (`default_window_icon`).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace knb {

struct RgbaImage {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> rgba;  // four bytes a pixel, rows from top to bottom
};

// What the system hands back for an icon: a 32-bit colour bitmap in blue-green-red-alpha order
// and its AND mask read as 32-bit pixels, both with rows from top to bottom. A bitmap that could
// not be read, or was read short, is left empty.
struct IconBitmaps {
  uint32_t width = 0;
  uint32_t height = 0;
  std::optional<std::vector<uint8_t>> colour;  // none: a monochrome icon
  std::vector<uint8_t> mask;
};

// The system's large-icon size, as the system reports it; a size of 0 or below counts as 32.
int large_icon_extent(int reported);

// Turns an icon's bitmaps into RGBA. Icons drawn without an alpha channel (every alpha byte 0)
// take their transparency from the mask: opaque where the mask is black, transparent elsewhere.
// Any non-zero alpha byte means the colour bitmap carries real alpha, which is then kept as is.
std::optional<RgbaImage> icon_to_rgba(const IconBitmaps& bitmaps);

// The whole algorithm over the system's two operations: the reported large-icon width and height,
// and loading the application's icon at a size. A load that gives nothing leaves no icon.
using IconLoader = std::function<std::optional<IconBitmaps>(int width, int height)>;
std::optional<RgbaImage> make_default_window_icon(int reported_width, int reported_height,
                                                  const IconLoader& load_icon);

// This platform's path: the application's 32 x 32 icon is embedded as a PNG file and decoded
// here. None when the bytes are not a readable PNG.
std::optional<RgbaImage> decode_png_rgba(std::string_view png);

}  // namespace knb
