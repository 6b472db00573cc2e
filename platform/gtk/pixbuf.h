// The configuration's default window icon as a GdkPixbuf for windows (and, later, the tray).
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <optional>

#include "config/window_icon.h"
#include "g_handles.h"

namespace knb::gtk {

// None when there is no icon or its pixel data does not fill its stated size.
GObjectRef<GdkPixbuf> pixbuf_from_rgba(const std::optional<RgbaImage>& image);

}  // namespace knb::gtk
