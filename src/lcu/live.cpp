// Fetching the game clock from the Live Client Data API and reading the
// GameStats answer: an object (or a one-element array) whose "gameTime" is a
// number, present exactly once.
#include "lcu/live.hpp"

#include <exception>

#include "common/json.hpp"
#include "common/json_read.hpp"
#include "lcu/tls.hpp"

namespace tarn::lcu {
namespace {

struct GameStats {
  double game_time = 0;
};

}  // namespace
}  // namespace tarn::lcu

template <>
struct tarn::json::Record<tarn::lcu::GameStats> {
  static constexpr std::string_view name = "GameStats";
  static constexpr auto fields = std::tuple{Field{"gameTime", &tarn::lcu::GameStats::game_time}};
  static constexpr bool requires_all_array_elements = true;
};

namespace tarn::lcu {
namespace {

constexpr std::string_view kGameTimeKey = "gameTime";

// How often the outermost object of a readable text names the key. The value
// model keeps one member per key, so a repeated key is only seen while parsing.
std::size_t outer_key_count(std::string_view text, std::string_view key) {
  std::size_t count = 0;
  const auto count_key = [&](int depth, json::Value::parse_event_t event, json::Value& parsed) {
    if (event == json::Value::parse_event_t::key && depth == 1 && parsed.get_ref<const std::string&>() == key) ++count;
    return true;
  };
  // Only called on text that json::parse has read.
  [[maybe_unused]] const json::Value discarded = json::Value::parse(text, count_key, false);
  return count;
}

std::optional<double> read_game_time(std::string_view body) {
  auto document = json::parse(body);
  if (!document) return std::nullopt;
  // Absent would read as zero and a repeat as its last value; both make the answer unreadable.
  if (document->is_object() && outer_key_count(body, kGameTimeKey) != 1) return std::nullopt;
  auto stats = json::read<GameStats>(*document);
  if (!stats) return std::nullopt;
  return stats->game_time;
}

boost::asio::awaitable<std::optional<double>> fetch(HttpClient http, std::string url) {
  try {
    auto response = co_await http.send(Method::Get, std::move(url), std::nullopt);
    if (!response || response->status < 200 || response->status > 299) co_return std::nullopt;
    co_return read_game_time(response->body);
  } catch (const std::exception&) {
    co_return std::nullopt;
  }
}

}  // namespace

LcuResult<LiveClient> LiveClient::create(LiveClientOptions options) {
  auto tls = add_league_root(options.trust_anchor_pem);
  if (!tls) return tls.error();
  return LiveClient(HttpClient(HttpClientConfig{*tls, options.time_limit, std::nullopt}), std::move(options.url));
}

boost::asio::awaitable<std::optional<double>> fetch_game_time(const LiveClient& client) {
  return fetch(client.http_, client.url_);
}

}  // namespace tarn::lcu
