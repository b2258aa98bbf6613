// The attach task's passes and waits.
#include "assets/attach_loop.hpp"

#include <optional>
#include <string>
#include <variant>

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "common/log.hpp"

namespace tarn::assets {
namespace {

namespace asio = boost::asio;
using namespace asio::experimental::awaitable_operators;

// The game version and locale the catalog must match.
struct AttachKey {
  std::string version;
  std::optional<std::string> locale;
  friend bool operator==(const AttachKey&, const AttachKey&) = default;
};

std::optional<AttachKey> attach_key(const core::State& state) {
  const auto& client = state.connection.client;
  // Without a game version there is nothing to look a catalog up by, so no key is made. A missing
  // locale is allowed and counts as a value of its own when keys are compared.
  if (!client || !client->game_version) return std::nullopt;
  return AttachKey{*client->game_version, client->locale};
}

asio::awaitable<void> sleep_for(std::chrono::milliseconds duration) {
  asio::steady_timer timer(co_await asio::this_coro::executor, duration);
  // Cancelling the timer makes this throw, which is how a wait that lost to a watch is ended.
  co_await timer.async_wait(asio::use_awaitable);
}

// What woke the task: whether a watch changed or closed, or the retry timer ran out.
enum class Wake { ClientChanged, StateChanged, RetryDue, Closed };

// Waits on both watches, and on the retry timer only after a failed attach; otherwise an idle task
// would wake at every retry interval for nothing.
asio::awaitable<Wake> wait_for_change(WatchReceiver<core::ClientSlot>& client, WatchReceiver<core::State>& state,
                                      bool retrying, std::chrono::milliseconds retry) {
  auto client_changed = client.changed();
  auto state_changed = state.changed();
  if (!retrying) {
    // The first operation to complete wins and the other is cancelled; the variant's index tells
    // which. A closed watch completes with false, so closing also ends the wait.
    auto either = std::move(client_changed) || std::move(state_changed);
    const auto woke = co_await std::move(either);
    const bool open = std::visit([](bool value) { return value; }, woke);
    if (!open) co_return Wake::Closed;
    co_return woke.index() == 0 ? Wake::ClientChanged : Wake::StateChanged;
  }
  auto timer = sleep_for(retry);
  auto any = std::move(client_changed) || std::move(state_changed) || std::move(timer);
  const auto woke = co_await std::move(any);
  // Must come before the reads below: the timer's alternative holds no bool, and std::get<1> would
  // throw on it.
  if (woke.index() == 2) co_return Wake::RetryDue;
  const bool open = woke.index() == 0 ? std::get<0>(woke) : std::get<1>(woke);
  if (!open) co_return Wake::Closed;
  co_return woke.index() == 0 ? Wake::ClientChanged : Wake::StateChanged;
}

asio::awaitable<void> attach_passes(AssetCache cache, WatchReceiver<core::ClientSlot> client,
                                    WatchReceiver<core::State> state, AttachTimings timings) {
  const auto logger = log::get("tarn_assets");
  std::optional<AttachKey> attached;
  bool retrying = false;
  bool forced = true;
  for (;;) {
    const auto slot = client.borrow_and_update();
    // Copied out so that this pass works with one client across the co_await; a missing slot and
    // an empty one both mean no client.
    std::optional<lcu::LcuClient> current = slot ? *slot : std::nullopt;
    const auto view = state.borrow_and_update();
    const std::optional<AttachKey> key = view ? attach_key(*view) : std::nullopt;

    if (!current) {
      if (attached) {
        detach_client(cache);
        // Forgetting the key makes the next client attach again even when its version and locale
        // are the same as before.
        attached.reset();
      }
    } else if (key && (forced || retrying || attached != key)) {
      // The condition above also lets a retry through when the key is unchanged, so a view change
      // during the retry wait brings the next try forward.
      auto outcome = co_await attach_assets(cache, *current, key->version, key->locale);
      if (outcome) {
        // The key is recorded only on success; after a failure, retrying alone drives the next
        // pass.
        attached = key;
        retrying = false;
      } else {
        logger->warn("attaching assets to the League client: {}", outcome.error());
        retrying = true;
      }
    }

    const Wake wake = co_await wait_for_change(client, state, retrying, timings.retry);
    if (wake == Wake::Closed) co_return;
    // A new client with the same version and locale leaves attached equal to key, yet the
    // published state must get the new client, so the wake reason forces the attach.
    forced = wake == Wake::ClientChanged;
  }
}

}  // namespace

// An exception derived from std::exception ends the task here instead of reaching its starter;
// nothing restarts the loop, while a failed attach is an ordinary result and is retried inside it.
asio::awaitable<void> run_attach_loop(AssetCache cache, WatchReceiver<core::ClientSlot> client,
                                      WatchReceiver<core::State> state, AttachTimings timings) {
  try {
    co_await attach_passes(std::move(cache), std::move(client), std::move(state), timings);
  } catch (const std::exception& ex) {
    // Cancellation at shutdown ends up here too; the published state stays.
    log::get("tarn_assets")->debug("asset task ended: {}", ex.what());
  }
}

}  // namespace tarn::assets
