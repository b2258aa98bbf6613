// The one pairing code: shown with a deadline, taken by at most one attempt,
// and the pairing progress published on a watch.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

#include "crypto/error.hpp"
#include "crypto/random.hpp"
#include "server/pairing/pairing_state.hpp"
#include "common/watch.hpp"

namespace tarn::server {

class PairingManager {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  // An attempt's outcome: the paired device, or the failure's reason.
  using Outcome = std::variant<Device, std::string>;

  PairingManager();
  // `random` must be safe to use from several threads at once.
  PairingManager(std::shared_ptr<crypto::RandomSource> random, Clock clock);

  // Shows a new code until now + ttl, replacing any earlier one.
  crypto::CryptoResult<std::string> show_code(std::chrono::steady_clock::duration ttl);
  // The code for one attempt: none when no code shows, it was taken, or its
  // deadline has come (which publishes Expired and clears it).
  std::optional<std::string> take_code();
  // Hides the code; always publishes Idle.
  void clear_code();
  // Ends an attempt: clears whatever code is set, publishes Paired or Failed.
  void finish(Outcome outcome);

  // A receiver that holds the current state as seen and wakes at the next
  // publication.
  WatchReceiver<PairingState> subscribe() const { return state_.subscribe(); }

 private:
  void publish(PairingState state) { state_.send(std::make_shared<const PairingState>(std::move(state))); }

  struct Slot {
    std::optional<std::string> code;
    std::chrono::steady_clock::time_point expires_at;
    bool attempted = false;
  };

  std::shared_ptr<crypto::RandomSource> random_;
  Clock clock_;
  WatchSender<PairingState> state_{std::make_shared<const PairingState>(pairing::Idle{})};
  std::mutex mutex_;
  Slot slot_;
};

}  // namespace tarn::server
