/*
 * Checks the pairing address's QR picture both as SVG text and as an image. The markup and module
 * grid are compared exactly, then whole pictures pass through an outside renderer and reader and
 * must give the same address back. The last tests cover the side for longer text and the error for
 * text that fits no symbol.
 */
#include "desktop/app/pairing_qr.hpp"

#include <fstream>
#include <regex>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "desktop/support/child_process.hpp"
#include "support/temp_directory.hpp"

namespace tarn::desktop {
namespace {

constexpr const char* kPairingUrl = "http://192.168.1.20:53340/#pair=123456";

// Renders the picture with librsvg and reads it back with zbar.
std::string read_back(const std::string& svg) {
  testing::TempDirectory dir("tarn-qr-");
  const auto svg_path = (dir.path() / "code.svg").string();
  const auto png_path = (dir.path() / "code.png").string();
  // The unnamed stream closes at the end of this statement, so the file is complete before the
  // renderer opens it.
  std::ofstream(svg_path) << svg;
  const auto env = testing::own_environment();
  testing::run_tool({"rsvg-convert", "-o", png_path, svg_path}, env);
  auto text = testing::run_tool({"zbarimg", "--nodbus", "--raw", "-q", png_path}, env);
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

// The 38-byte address needs version 3, which is 29 modules a side. With 4 quiet modules on either
// side that makes 37, and 37 times 7 pixels is 259. The first dark module starts at 4 times 7, so
// at 28.
TEST(PairingQr, VersionThreeSymbolIsDrawnAt259PixelsWithSevenPixelModules) {
  const auto svg = pairing_qr_svg(kPairingUrl);
  ASSERT_TRUE(svg.has_value()) << svg.error().message;
  const std::string head =
      R"(<?xml version="1.0" standalone="yes"?>)"
      R"(<svg xmlns="http://www.w3.org/2000/svg" version="1.1" width="259" height="259" viewBox="0 0 259 259" shape-rendering="crispEdges">)"
      R"(<rect x="0" y="0" width="259" height="259" fill="#fff"/><path fill="#000" d="M28 28h7v7H28V28M35 28h7v7H35V28)";
  EXPECT_EQ(svg->substr(0, head.size()), head);
  EXPECT_TRUE(svg->ends_with(R"("/></svg>)"));
  EXPECT_EQ(svg->find('\n'), std::string::npos);

  // The d attribute holds only unmerged squares, each on the 7-pixel grid
  // inside the quiet zone, in reading order.
  const auto d_start = svg->find(" d=\"") + 4;
  const auto d = svg->substr(d_start, svg->size() - d_start - 9);
  const std::regex square(R"(M(\d+) (\d+)h7v7H\1V\2)");
  int count = 0;
  long last = -1;
  for (std::sregex_iterator it(d.begin(), d.end(), square), end; it != end; ++it) {
    const int x = std::stoi((*it)[1]);
    const int y = std::stoi((*it)[2]);
    EXPECT_EQ(x % 7, 0);
    EXPECT_EQ(y % 7, 0);
    EXPECT_GE(x, 28);
    EXPECT_LE(x, 28 + 28 * 7);
    EXPECT_GE(y, 28);
    EXPECT_LE(y, 28 + 28 * 7);
    // x stays below 1000, so this number grows by row and then by column; a square drawn twice
    // fails as well.
    const long order = static_cast<long>(y) * 1000 + x;
    EXPECT_GT(order, last);
    last = order;
    ++count;
  }
  EXPECT_EQ(std::regex_replace(d, square, ""), "");
  // A 29 by 29 symbol has its three 7 by 7 finders, 24 dark modules each.
  EXPECT_GT(count, 3 * 24);
}

TEST(PairingQr, PicturesReadBackAsTheirUrl) {
  const std::string urls[] = {
      kPairingUrl,
      "http://[fd00:1234:5678:9abc:def0:1234:5678:9abc]:53349/#pair=987654",
      "http://10.0.0.2:53341/#pair=000001",
  };
  for (const auto& url : urls) {
    const auto svg = pairing_qr_svg(url);
    ASSERT_TRUE(svg.has_value()) << url;
    EXPECT_EQ(read_back(*svg), url);
  }
}

// The side is the symbol's modules plus 8 quiet ones, times the smallest whole scale that reaches
// 240. For 10 bytes that is 21 + 8 = 29 modules: scale 8 gives only 232, so scale 9 gives 261.
TEST(PairingQr, SideIsTheSmallestModuleMultipleOfAtLeast240) {
  // Version by length at level M in byte mode: up to 14 bytes is version 1,
  // 26 is 2, 42 is 3, 62 is 4, 84 is 5, 106 is 6.
  const struct {
    std::size_t length;
    int side;
  } cases[] = {{10, 261}, {20, 264}, {40, 259}, {50, 246}, {70, 270}, {100, 245}};
  for (const auto& c : cases) {
    const auto svg = pairing_qr_svg(std::string(c.length, 'a'));
    ASSERT_TRUE(svg.has_value());
    EXPECT_NE(svg->find(fmt::format(R"(width="{0}" height="{0}" viewBox="0 0 {0} {0}")", c.side)), std::string::npos)
        << c.length;
  }
}

// Version 40 holds 2331 bytes at level M. 2400 bytes would still fit at level L, so this also pins
// that the level isn't lowered to make room.
TEST(PairingQr, TooLongForVersion40IsAnError) {
  const auto svg = pairing_qr_svg(std::string(2400, 'a'));
  ASSERT_FALSE(svg.has_value());
  EXPECT_FALSE(svg.error().message.empty());
}

}  // namespace
}  // namespace tarn::desktop
