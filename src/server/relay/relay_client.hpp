// The relay client: keeps a control WebSocket to a relay server, proves the
// desktop's identity there, and runs every pairing and device session the
// relay opens for a device that cannot reach the desktop directly. It runs
// only when a relay URL is configured.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include "common/runtime.hpp"
#include "common/watch.hpp"
#include "server/relay/relay_messages.hpp"
#include "server/relay/relay_options.hpp"
#include "server/relay/relay_status.hpp"
#include "server/relay/relay_websocket.hpp"
#include "server/tarn.hpp"

namespace tarn::server {

// What a relay client needs for every attempt and every session it opens.
struct RelayClientContext {
  std::string relay_url;  // as configured
  std::shared_ptr<Tarn> tarn;
  RelayOptions options;
  // The wss trust, or why it could not be loaded (then every attempt fails
  // with that text).
  Result<RelayTls, std::string> tls;
  // Where relayed sessions do their file work (the device store's saves).
  BlockingExecutor blocking;
};

// How one connection attempt ended: the relay closed the control connection
// after registration (an end), or the attempt failed (an error text).
struct RelayOutcome {
  enum class Kind { Ended, Failed };
  Kind kind = Kind::Failed;
  std::string text;

  static RelayOutcome ended(std::string text) { return {Kind::Ended, std::move(text)}; }
  static RelayOutcome failed(std::string text) { return {Kind::Failed, std::move(text)}; }
};

// Connects, registers and serves until the control connection is over, and
// back off before the next attempt, forever; ends only with its event loop.
// The status watch tells whether the desktop is registered and the last error.
boost::asio::awaitable<void> run_relay_client(std::shared_ptr<const RelayClientContext> context,
                                              WatchSender<RelayStatus> status);

// One attempt: connect, hello, challenge, answer, registration, control loop.
boost::asio::awaitable<RelayOutcome> run_relay_connection(std::shared_ptr<const RelayClientContext> context,
                                                          WatchSender<RelayStatus>& status);

// The next control message that reads, skipping binary frames and (logged at
// DEBUG) texts that do not; nothing once the control connection is over.
boost::asio::awaitable<std::optional<FromRelay>> next_relay_message(RelayWebSocket& control);

// Opens the relayed WebSocket for one device and runs its session on it.
boost::asio::awaitable<void> open_relayed_session(std::shared_ptr<const RelayClientContext> context,
                                                  std::string token, RelayPurpose purpose);

// Starts the relay client as a task of `executor`'s thread, not awaited.
void spawn_relay_client(boost::asio::any_io_executor executor, BlockingExecutor blocking, std::string relay_url,
                        std::shared_ptr<Tarn> tarn, RelayOptions options, WatchSender<RelayStatus> status);

}  // namespace tarn::server
