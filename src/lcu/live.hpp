// The Live Client Data API of a running game: its game clock, read from the
// "gamestats" resource on 127.0.0.1 port 2999.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "lcu/error.hpp"
#include "lcu/http_client.hpp"
#include "lcu/league_root.hpp"

namespace tarn::lcu {

inline constexpr std::string_view kGameStatsUrl = "https://127.0.0.1:2999/liveclientdata/gamestats";

struct LiveClientOptions {
  // Tests point these at a stand-in; the product keeps the defaults.
  std::string url{kGameStatsUrl};
  std::string trust_anchor_pem{LEAGUE_ROOT_PEM};
  std::chrono::milliseconds time_limit{1000};
};

// Cheap to copy. Sends no credentials of any kind.
class LiveClient {
 public:
  // Fails with Http when the root certificate is unusable.
  static LcuResult<LiveClient> create(LiveClientOptions options = {});

 private:
  LiveClient(HttpClient http, std::string url) : http_(std::move(http)), url_(std::move(url)) {}
  friend boost::asio::awaitable<std::optional<double>> fetch_game_time(const LiveClient& client);

  HttpClient http_;
  std::string url_;
};

// The "gameTime" of a GameStats answer's body, or none when the body does not
// read as one. Linear in the length of the body.
std::optional<double> read_game_time(std::string_view body);

// The game clock in seconds, or none when there is no readable answer in time
// (no game, nothing listening, TLS failure, time limit, error status,
// unreadable body). Reports and logs nothing; the client may be dropped while
// the fetch runs.
boost::asio::awaitable<std::optional<double>> fetch_game_time(const LiveClient& client);

}  // namespace tarn::lcu
