/*
 * Draws indexes from UniformIndex and checks their range, their spread, the case of a single
 * choice and that a seed fixes the sequence.
 */
#include "common/random_index.hpp"

#include <array>

#include <gtest/gtest.h>

namespace tarn {
namespace {

TEST(UniformIndex, DrawsEveryIndexInRangeAboutEquallyOften) {
  // The fixed seed makes the counts the same on each run, so the limits below cannot fail by
  // chance.
  UniformIndex pick(42);
  constexpr std::size_t kSources = 6;
  constexpr int kDraws = 6000;
  std::array<int, kSources> counts{};
  for (int i = 0; i < kDraws; ++i) {
    const std::size_t index = pick(kSources);
    ASSERT_LT(index, kSources);
    ++counts[index];
  }
  for (std::size_t i = 0; i < kSources; ++i) {
    // With 6000 draws over 6 indexes the expected count is 1000, so each must lie strictly between
    // 800 and 1200.
    EXPECT_GT(counts[i], kDraws / kSources * 8 / 10) << "index " << i;
    EXPECT_LT(counts[i], kDraws / kSources * 12 / 10) << "index " << i;
  }
}

TEST(UniformIndex, ASingleSourceIsAlwaysFirst) {
  UniformIndex pick;
  for (int i = 0; i < 10; ++i) EXPECT_EQ(pick(1), 0u);
}

TEST(UniformIndex, OneSeedGivesOneSequence) {
  PickIndex a = UniformIndex(7);
  PickIndex b = UniformIndex(7);
  std::array<std::size_t, 20> from_a{};
  std::array<std::size_t, 20> from_b{};
  // All of a is drawn before b, so state shared between the two would show up as different
  // sequences.
  for (auto& index : from_a) index = a(6);
  for (auto& index : from_b) index = b(6);
  EXPECT_EQ(from_a, from_b);
}

}  // namespace
}  // namespace tarn
