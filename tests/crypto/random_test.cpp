#include "crypto/random.hpp"

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include <gtest/gtest.h>

namespace tarn::crypto {
namespace {

// Fills the middle of a buffer whose every byte is `pattern`, with guard bytes
// on both sides.
std::vector<std::uint8_t> filled(std::size_t size, std::uint8_t pattern) {
  constexpr std::size_t kGuard = 16;
  std::vector<std::uint8_t> buffer(size + 2 * kGuard, pattern);
  SystemRandom random;
  const auto result = random.fill(std::span(buffer).subspan(kGuard, size));
  EXPECT_TRUE(result.has_value()) << result.error().to_string();
  EXPECT_TRUE(std::all_of(buffer.begin(), buffer.begin() + kGuard, [&](std::uint8_t b) { return b == pattern; }));
  EXPECT_TRUE(std::all_of(buffer.end() - kGuard, buffer.end(), [&](std::uint8_t b) { return b == pattern; }));
  return std::vector<std::uint8_t>(buffer.begin() + kGuard, buffer.end() - kGuard);
}

// Every 16-byte block differs from the pattern it started as; a random block
// keeps it with a chance of 2^-128.
TEST(SystemRandom, FillsTheWholeSpanAndNothingBeyond) {
  for (const std::size_t size : {16, 48, 4096, 65552}) {
    for (const std::uint8_t pattern : {0x00, 0xFF}) {
      const std::vector<std::uint8_t> bytes = filled(size, pattern);
      for (std::size_t block = 0; block < size; block += 16) {
        EXPECT_FALSE(std::all_of(bytes.begin() + block, bytes.begin() + block + 16,
                                 [&](std::uint8_t b) { return b == pattern; }))
            << "size " << size << ", block at " << block << " left as it was";
      }
    }
  }
}

TEST(SystemRandom, DiffersBetweenCallsAndTakesAnEmptySpan) {
  EXPECT_NE(filled(32, 0), filled(32, 0));
  SystemRandom random;
  EXPECT_TRUE(random.fill({}).has_value());
}

}  // namespace
}  // namespace tarn::crypto
