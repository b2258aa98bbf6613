#include "desktop/app/icon.hpp"

#include <array>
#include <map>

#include <gtest/gtest.h>

namespace tarn::desktop {
namespace {

TEST(Icon, FourColoursWithHardEdges) {
  const auto icon = tarn_icon();
  ASSERT_EQ(icon.width, 32u);
  ASSERT_EQ(icon.height, 32u);
  ASSERT_EQ(icon.pixels.size(), 4096u);

  std::map<std::array<int, 4>, int> counts;
  for (std::size_t at = 0; at < icon.pixels.size(); at += 4) {
    counts[{icon.pixels[at], icon.pixels[at + 1], icon.pixels[at + 2], icon.pixels[at + 3]}]++;
  }
  // Transparent, gold ring, navy disc, light-gold dot: nothing else.
  ASSERT_EQ(counts.size(), 4u);
  EXPECT_EQ((counts[{0, 0, 0, 0}]), 212);
  EXPECT_GT((counts[{200, 170, 110, 255}]), 0);
  EXPECT_GT((counts[{10, 26, 42, 255}]), 0);
  EXPECT_EQ((counts[{240, 211, 138, 255}]), 80);
}

TEST(Icon, RingDiscAndDotAlongTheMiddleRow) {
  const auto icon = tarn_icon();
  // Row 16 from left to right: the ring is 4 pixels wide, the dot 10 across.
  std::string row;
  for (int x = 0; x < 32; ++x) {
    const auto* pixel = &icon.pixels[(16 * 32 + x) * 4];
    row += pixel[3] == 0 ? '.' : pixel[0] == 200 ? 'G' : pixel[0] == 10 ? 'n' : 'd';
  }
  EXPECT_EQ(row, "GGGGnnnnnnnddddddddddnnnnnnnGGGG");
  // The corners are clear.
  EXPECT_EQ(icon.pixels[3], 0);
  EXPECT_EQ(icon.pixels[(31 * 32 + 31) * 4 + 3], 0);
}

}  // namespace
}  // namespace tarn::desktop
