// How the relay client waits and whom it trusts. The defaults are the
// product's; tests shorten the waits and trust a root of their own.
#pragma once

#include <array>
#include <chrono>
#include <optional>
#include <string>

namespace tarn::server {

struct RelayTimings {
  using Duration = std::chrono::steady_clock::duration;

  // The waits between attempts, stepped through by quick failures.
  std::array<Duration, 6> backoff = {std::chrono::seconds(1), std::chrono::seconds(2),  std::chrono::seconds(4),
                                     std::chrono::seconds(8), std::chrono::seconds(15), std::chrono::seconds(30)};
  // An attempt at least this long starts the back-off over.
  Duration long_attempt = std::chrono::seconds(30);
  // For the relay's challenge after the hello; every ping or pong starts it again.
  Duration challenge_wait = std::chrono::seconds(15);
  // For opening a WebSocket to the relay: name lookup, connection, TLS and
  // the upgrade together.
  Duration connect_limit = std::chrono::seconds(10);
};

struct RelayOptions {
  RelayTimings timings;
  // The only root certificate (PEM) trusted for wss instead of the system's
  // store; tests set it, the product never does.
  std::optional<std::string> trusted_root_pem;
};

}  // namespace tarn::server
