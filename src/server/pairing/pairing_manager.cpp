// The pairing code's slot. take_code publishes under the slot lock so that
// its InProgress or Expired cannot be overtaken by a later attempt's state;
// the other operations publish after releasing it.
#include "server/pairing/pairing_manager.hpp"

#include "crypto/identity.hpp"

namespace tarn::server {

PairingManager::PairingManager()
    : PairingManager(std::make_shared<crypto::SystemRandom>(), [] { return std::chrono::steady_clock::now(); }) {}

PairingManager::PairingManager(std::shared_ptr<crypto::RandomSource> random, Clock clock)
    : random_(std::move(random)), clock_(std::move(clock)) {}

crypto::CryptoResult<std::string> PairingManager::show_code(std::chrono::steady_clock::duration ttl) {
  auto code = crypto::generate_pairing_code(*random_);
  if (!code) return code.error();
  const auto expires_at = clock_() + ttl;
  {
    std::lock_guard lock(mutex_);
    slot_ = Slot{*code, expires_at, false};
  }
  publish(pairing::Waiting{*code, expires_at});
  return code;
}

std::optional<std::string> PairingManager::take_code() {
  std::lock_guard lock(mutex_);
  if (!slot_.code || slot_.attempted) return std::nullopt;
  if (clock_() < slot_.expires_at) {
    slot_.attempted = true;
    publish(pairing::InProgress{});
    return slot_.code;
  }
  slot_.code.reset();
  publish(pairing::Expired{});
  return std::nullopt;
}

void PairingManager::clear_code() {
  {
    std::lock_guard lock(mutex_);
    slot_.code.reset();
  }
  publish(pairing::Idle{});
}

void PairingManager::finish(Outcome outcome) {
  {
    std::lock_guard lock(mutex_);
    slot_.code.reset();
  }
  if (auto* device = std::get_if<Device>(&outcome)) {
    publish(pairing::Paired{std::move(*device)});
  } else {
    publish(pairing::Failed{std::move(std::get<std::string>(outcome))});
  }
}

}  // namespace tarn::server
