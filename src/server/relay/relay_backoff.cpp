#include "server/relay/relay_backoff.hpp"

#include <algorithm>

namespace tarn::server {

RelayTimings::Duration RelayBackoff::after_attempt(RelayTimings::Duration lasted) {
  // Whole seconds of at least 30 are exactly durations of at least 30 s.
  index_ = lasted >= timings_.long_attempt ? 0 : std::min(index_ + 1, timings_.backoff.size() - 1);
  return timings_.backoff[index_];
}

}  // namespace tarn::server
