#pragma once
// RGBA pixels as a GdkPixbuf, the form GTK's windows and tray take icons in.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include "platform/image.h"

namespace tavimor {

// A new pixbuf (the caller's reference) holding a copy of the pixels.
GdkPixbuf* pixbuf_from_image(const RgbaImage& image);

}  // namespace tavimor
