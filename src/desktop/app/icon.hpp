// Tarn's 32 x 32 badge: the window's icon and the tray's.
#pragma once

#include "desktop/framework/rgba_image.hpp"

namespace tarn::desktop {

// A gold ring 4 pixels wide round a dark navy disc with a light-gold dot 10
// pixels across in its middle; the corners outside the disc are transparent.
framework::RgbaImage tarn_icon();

}  // namespace tarn::desktop
