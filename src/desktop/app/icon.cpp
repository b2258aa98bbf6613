#include "desktop/app/icon.hpp"

#include <array>
#include <cstdint>

namespace tarn::desktop {
namespace {

using Colour = std::array<std::uint8_t, 4>;

constexpr int kSize = 32;
constexpr Colour kGold{200, 170, 110, 255};
constexpr Colour kNavy{10, 26, 42, 255};
constexpr Colour kLightGold{240, 211, 138, 255};
constexpr Colour kClear{0, 0, 0, 0};

// Hard edges: each pixel takes the colour of the zone its centre falls in,
// measured from the image's centre (16, 16).
Colour colour_at(int x, int y) {
  const double dx = x + 0.5 - kSize / 2.0;
  const double dy = y + 0.5 - kSize / 2.0;
  const double squared = dx * dx + dy * dy;
  if (squared > 16.0 * 16.0) return kClear;
  if (squared > 12.0 * 12.0) return kGold;
  if (squared > 5.0 * 5.0) return kNavy;
  return kLightGold;
}

}  // namespace

framework::RgbaImage tarn_icon() {
  framework::RgbaImage image{kSize, kSize, {}};
  image.pixels.reserve(kSize * kSize * 4);
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      const Colour colour = colour_at(x, y);
      image.pixels.insert(image.pixels.end(), colour.begin(), colour.end());
    }
  }
  return image;
}

}  // namespace tarn::desktop
