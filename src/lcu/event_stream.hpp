// The League client's event WebSocket: connect with the client's credentials,
// subscribe once, then read the events the filter lets through.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "lcu/credentials.hpp"
#include "lcu/error.hpp"
#include "lcu/event_frames.hpp"
#include "lcu/league_root.hpp"
#include "lcu/recorder.hpp"

namespace tarn::lcu {

class LeagueTrust;
namespace detail {
struct EventConnection;
}

// Which events are passed on and which are recorded.
struct EventFilter {
  // Exact paths; an empty list makes every event count as exact.
  std::vector<std::string> uris;
  // Path prefixes whose events are passed on as well.
  std::vector<std::string> prefixes;
  // Path prefixes whose events are recorded as well.
  std::vector<std::string> record_prefixes;
  std::shared_ptr<Recorder> recorder;

  bool is_exact(const std::string& uri) const;
  bool passes_on(const std::string& uri) const;
  bool records(const std::string& uri) const;
};

// How many threads run the handlers of the executor that calls `connect` and
// `next`.
enum class CallerThreads {
  // Any number: the socket keeps its handlers on a strand of its own.
  many,
  // One: its handlers never run at the same time, so the socket runs them
  // on that executor directly, without a strand's hand-over for every read.
  one,
};

// "https://…" becomes "wss://…": the first "http" is replaced by "ws", once.
std::string event_socket_url(const std::string& base_url);

class EventStream {
 public:
  // Opens the socket (TLS for "wss", trusting only `trust_anchor_pem`),
  // authenticates and sends the subscribe message before anything is read.
  static boost::asio::awaitable<LcuResult<EventStream>> connect(
      Credentials credentials, EventFilter filter, std::string trust_anchor_pem = std::string(LEAGUE_ROOT_PEM),
      CallerThreads threads = CallerThreads::many);
  // The same with a trust already built, whose TLS context the socket shares.
  static boost::asio::awaitable<LcuResult<EventStream>> connect(Credentials credentials, EventFilter filter,
                                                                LeagueTrust trust,
                                                                CallerThreads threads = CallerThreads::many);

  EventStream(EventStream&&) noexcept;
  EventStream& operator=(EventStream&&) noexcept;
  ~EventStream();

  // The next event to pass on; none at the end of the stream (a close frame or
  // the end of the connection); a WebSocket error when reading fails. Other
  // frames are recorded as the filter says and dropped. Once a close frame has
  // come the stream ends, however the closing handshake then goes; the
  // handshake is given a short time to finish.
  boost::asio::awaitable<LcuResult<std::optional<Payload>>> next();

 private:
  EventStream(std::shared_ptr<detail::EventConnection> connection, EventFilter filter, CallerThreads threads);

  std::shared_ptr<detail::EventConnection> connection_;
  EventFilter filter_;
  CallerThreads threads_;
};

}  // namespace tarn::lcu
