#include "common/guarded.hpp"

#include <atomic>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace tarn {
namespace {

TEST(Guarded, ReadersNeverSeeHalfOfAWrite) {
  // The writer keeps both halves equal; a reader that saw them differ would
  // have looked inside a write.
  Guarded<std::pair<long, long>> pair(0L, 0L);
  std::atomic<bool> torn = false;
  std::atomic<bool> done = false;
  std::vector<std::thread> readers;
  for (int i = 0; i < 3; ++i) {
    readers.emplace_back([&] {
      while (!done) {
        const auto copy = pair.read([](const auto& value) { return value; });
        if (copy.first != copy.second) torn = true;
      }
    });
  }
  for (long n = 1; n <= 20000; ++n) {
    pair.write([n](auto& value) {
      value.first = n;
      value.second = n;
    });
  }
  done = true;
  for (auto& reader : readers) reader.join();
  EXPECT_FALSE(torn);
  EXPECT_EQ(pair.read([](const auto& value) { return value.first; }), 20000);
}

TEST(Guarded, ReadersShareTheLock) {
  Guarded<int> value(7);
  // A second reader inside a first one would deadlock if reads excluded each other.
  const int nested = value.read([&](const int& outer) {
    std::thread other([&] { EXPECT_EQ(value.read([](const int& inner) { return inner; }), 7); });
    other.join();
    return outer;
  });
  EXPECT_EQ(nested, 7);
}

}  // namespace
}  // namespace tarn
