#include "common/fifo.hpp"

#include <deque>
#include <memory>
#include <random>

#include <gtest/gtest.h>

namespace tarn {
namespace {

// Pushes, pops and erasures in a mix that drains the queue now and then and
// also keeps it from draining for long runs (where the taken front is
// dropped), checked at every step against std::deque.
TEST(Fifo, KeepsOrderLikeADequeThroughBurstsLongRunsAndErasures) {
  std::mt19937 random(7);
  Fifo<int> fifo;
  std::deque<int> model;
  int next = 0;
  for (int step = 0; step < 20000; ++step) {
    // Phases: growing, steady (never empty), draining.
    const int phase = (step / 500) % 3;
    const unsigned roll = random() % 10;
    if (roll < (phase == 0 ? 7u : phase == 1 ? 5u : 2u) || model.empty()) {
      fifo.push_back(next);
      model.push_back(next);
      ++next;
    } else if (roll == 9 && model.size() > 2) {
      const std::size_t index = random() % model.size();
      fifo.erase(index);
      model.erase(model.begin() + static_cast<std::ptrdiff_t>(index));
    } else {
      ASSERT_EQ(fifo.front(), model.front()) << step;
      fifo.pop_front();
      model.pop_front();
    }
    ASSERT_EQ(fifo.size(), model.size()) << step;
    ASSERT_EQ(fifo.empty(), model.empty()) << step;
    for (std::size_t i = 0; i < model.size(); i += 7) ASSERT_EQ(fifo[i], model[i]) << step;
  }
}

// A taken item is let go at once, not when the queue next drains.
TEST(Fifo, PoppedAndErasedItemsAreReleasedAtOnce) {
  Fifo<std::shared_ptr<int>> fifo;
  auto first = std::make_shared<int>(1);
  auto second = std::make_shared<int>(2);
  auto third = std::make_shared<int>(3);
  fifo.push_back(first);
  fifo.push_back(second);
  fifo.push_back(third);
  fifo.pop_front();
  EXPECT_EQ(first.use_count(), 1);
  fifo.erase(1);
  EXPECT_EQ(third.use_count(), 1);
  EXPECT_EQ(*fifo.front(), 2);

  Fifo<std::shared_ptr<int>> other;
  fifo.swap(other);
  EXPECT_TRUE(fifo.empty());
  ASSERT_EQ(other.size(), 1u);
  other.pop_front();
  EXPECT_EQ(second.use_count(), 1);
  EXPECT_TRUE(other.empty());
}

}  // namespace
}  // namespace tarn
