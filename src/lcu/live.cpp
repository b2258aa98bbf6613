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

// Counts, in one pass over the text, how often the outermost object names
// one key. The value model keeps one member per key, so a repeated key is
// only seen while parsing.
class OuterKeyCounter {
 public:
  explicit OuterKeyCounter(std::string_view key) : key_(key) {}
  std::size_t count() const { return count_; }

  bool null() { return true; }
  bool boolean(bool) { return true; }
  bool number_integer(json::Value::number_integer_t) { return true; }
  bool number_unsigned(json::Value::number_unsigned_t) { return true; }
  bool number_float(json::Value::number_float_t, const std::string&) { return true; }
  bool string(json::Value::string_t&) { return true; }
  bool binary(json::Value::binary_t&) { return true; }
  bool start_object(std::size_t) { return enter(); }
  bool start_array(std::size_t) { return enter(); }
  bool end_object() { return leave(); }
  bool end_array() { return leave(); }
  bool key(json::Value::string_t& key) {
    if (depth_ == 1 && key == key_) ++count_;
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

 private:
  bool enter() {
    ++depth_;
    return true;
  }
  bool leave() {
    --depth_;
    return true;
  }

  std::string_view key_;
  std::size_t depth_ = 0;
  std::size_t count_ = 0;
};

std::size_t outer_key_count(std::string_view text, std::string_view key) {
  OuterKeyCounter counter(key);
  // Only called on text that json::parse has read.
  json::Value::sax_parse(text, &counter, nlohmann::json::input_format_t::json, true, false);
  return counter.count();
}

}  // namespace

std::optional<double> read_game_time(std::string_view body) {
  try {
    auto document = json::parse(body);
    if (!document) return std::nullopt;
    // Absent would read as zero and a repeat as its last value; both make the answer unreadable.
    if (document->is_object() && outer_key_count(body, kGameTimeKey) != 1) return std::nullopt;
    auto stats = json::read<GameStats>(*document);
    if (!stats) return std::nullopt;
    return stats->game_time;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

namespace {

boost::asio::awaitable<std::optional<double>> fetch(HttpClient http, std::string url) {
  try {
    auto response = co_await http.send(Method::Get, std::move(url), std::nullopt);
    // An error status comes back without its body, which is never read.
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
  HttpClientConfig config{*tls, options.time_limit, std::nullopt};
  config.read_error_bodies = false;
  return LiveClient(HttpClient(std::move(config)), std::move(options.url));
}

boost::asio::awaitable<std::optional<double>> fetch_game_time(const LiveClient& client) {
  return fetch(client.http_, client.url_);
}

}  // namespace tarn::lcu
