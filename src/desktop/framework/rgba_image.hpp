// A picture as the window and the tray take it: rows from top to bottom, four
// bytes a pixel (red, green, blue, alpha).
#pragma once

#include <cstdint>
#include <vector>

namespace tarn::framework {

struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;  // width * height * 4 bytes
};

}  // namespace tarn::framework
