/*
 * Copies a tightly packed RGBA image into a new 8-bit GdkPixbuf with alpha. It gives an empty
 * reference when the image is absent, has a zero side, has the wrong byte count, or cannot be
 * allocated.
 */
#include "pixbuf.h"

#include <cstring>

namespace knb::gtk {

GObjectRef<GdkPixbuf> pixbuf_from_rgba(const std::optional<RgbaImage>& image) {
  if (!image || image->width == 0 || image->height == 0) return {};
  const size_t row = static_cast<size_t>(image->width) * 4;
  // For example, a 3×2 image needs 3·4·2 = 24 bytes; any other count is refused before the copy
  // could read past the data.
  if (image->rgba.size() != row * image->height) return {};
  auto pixbuf = GObjectRef<GdkPixbuf>::adopt(gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8,
                                                            static_cast<int>(image->width),
                                                            static_cast<int>(image->height)));
  if (!pixbuf) return {};
  // GdkPixbuf rows may be padded beyond width * 4, so copy row by row.
  guchar* pixels = gdk_pixbuf_get_pixels(pixbuf.get());
  const int stride = gdk_pixbuf_get_rowstride(pixbuf.get());
  for (uint32_t y = 0; y < image->height; ++y) std::memcpy(pixels + y * stride, image->rgba.data() + y * row, row);
  return pixbuf;
}

}  // namespace knb::gtk
