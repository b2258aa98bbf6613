// When a device session counts its device as gone: nothing has come from it,
// not even a pong, for longer than the limit. Exactly the limit still counts
// as alive.
#pragma once

#include <chrono>

namespace tarn::server {

inline bool device_went_quiet(std::chrono::steady_clock::time_point last_item_at,
                              std::chrono::steady_clock::time_point now, std::chrono::steady_clock::duration limit) {
  return now - last_item_at > limit;
}

}  // namespace tarn::server
