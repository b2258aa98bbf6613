// The asset task: keeps the published catalog in step with the connected
// League client's game version and locale, retrying failed attaches.
#pragma once

#include <chrono>

#include <boost/asio/awaitable.hpp>

#include "assets/asset_cache.hpp"
#include "common/watch.hpp"
#include "core/engine/handle.hpp"
#include "core/view/state.hpp"

namespace tarn::assets {

struct AttachTimings {
  // After a failed attach, the longest wait before the next try.
  std::chrono::milliseconds retry{5000};
};

// Runs until either watch closes. Every change of client re-attaches (from
// disk when the key is known); a view change attaches only when the game
// version or locale changed, or the last attach failed.
boost::asio::awaitable<void> run_attach_loop(AssetCache cache, WatchReceiver<core::ClientSlot> client,
                                             WatchReceiver<core::State> state, AttachTimings timings = {});

}  // namespace tarn::assets
