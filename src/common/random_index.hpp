// Where a wait over several sources starts its scan: a uniformly drawn index,
// so that every ready source has the same chance to be served first. Tests
// put a function of their own in its place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <random>

namespace tarn {

// Returns an index in [0, count); `count` is at least 1.
using PickIndex = std::function<std::size_t(std::size_t count)>;

// A fast, non-cryptographic uniform pick. Each copy draws on its own.
class UniformIndex {
 public:
  // Seeded from the system's random device.
  UniformIndex();
  explicit UniformIndex(std::uint64_t seed);

  std::size_t operator()(std::size_t count);

 private:
  std::minstd_rand engine_;
};

}  // namespace tarn
