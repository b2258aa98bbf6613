// The uniform index pick.
#include "common/random_index.hpp"

namespace tarn {

UniformIndex::UniformIndex() : UniformIndex(std::random_device{}()) {}

UniformIndex::UniformIndex(std::uint64_t seed) : engine_(static_cast<std::minstd_rand::result_type>(seed)) {}

std::size_t UniformIndex::operator()(std::size_t count) {
  // Keeps a count of 0 from wrapping count - 1 round to the largest std::size_t; a single choice
  // needs no draw.
  if (count <= 1) return 0;
  return std::uniform_int_distribution<std::size_t>(0, count - 1)(engine_);
}

}  // namespace tarn
