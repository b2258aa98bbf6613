// LcuClient: the League client's REST API, called with the client's basic
// authentication, its root certificate as the only trust anchor and one time
// limit per request; plus the rules by which answers become values and errors.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "common/json.hpp"
#include "common/json_read.hpp"
#include "lcu/credentials.hpp"
#include "lcu/error.hpp"
#include "lcu/http_method.hpp"
#include "lcu/league_root.hpp"

namespace tarn::lcu {

class LeagueTrust;
class Recorder;

namespace detail {
struct LcuClientState;
}

// "Basic " followed by the Base64 of "riot:" and the token.
std::string basic_auth_header(const Credentials& credentials);

// basic_auth_header, checked to be a valid HTTP header value; otherwise
// Other "auth header: failed to parse header value".
LcuResult<std::string> authorization_header(const Credentials& credentials);

// An answer's body as a value: null when empty, the document when the bytes
// are exactly one JSON document, otherwise the text (invalid UTF-8 replaced)
// as a JSON string.
json::Value read_body(std::string_view body_bytes);

// The Status error for an unwanted answer; its message is the body's string
// member "message", or else the body's compact JSON text.
LcuError status_error(std::string_view method, std::string_view path, std::uint16_t status, const json::Value& body);

struct ClientOptions {
  std::string trust_anchor_pem{LEAGUE_ROOT_PEM};
  std::chrono::milliseconds time_limit{10000};
};

// Cheap to copy; copies share one HTTP client with its connection pool and the
// optional recorder. Requests hold what they need, so a copy may be dropped
// while its requests run. Nothing here logs or retries.
class LcuClient {
 public:
  // Uses the base URL and token of the credentials.
  static LcuResult<LcuClient> create(const Credentials& credentials, std::shared_ptr<Recorder> recorder = nullptr,
                                     ClientOptions options = {});
  // The same with a trust already built, whose TLS context the client shares.
  static LcuResult<LcuClient> create(const Credentials& credentials, std::shared_ptr<Recorder> recorder,
                                     const LeagueTrust& trust, std::chrono::milliseconds time_limit);

  const std::string& base_url() const;

  // The same client with kept-alive connections of its own. A connection
  // belongs to the io_context that opened it, so requests run on a context
  // that ends before the shared client does use such a copy and let it go
  // there.
  LcuClient with_own_connections() const;

  // GET base_url + path: the body's value for 2xx, none for 404, Status otherwise.
  // Recorded for every status, except paths beginning with "/lol-chat/".
  boost::asio::awaitable<LcuResult<std::optional<json::Value>>> get(std::string path) const;

  // get(path), its value read as T; a value that does not fit is Json.
  template <class T>
  boost::asio::awaitable<LcuResult<std::optional<T>>> get_json(std::string path) const {
    return read_as<T>(get(std::move(path)));
  }

  // GET base_url + path for raw bytes (an image): the whole body for 2xx,
  // none for 404, Status otherwise. Never recorded.
  boost::asio::awaitable<LcuResult<std::optional<std::string>>> get_bytes(std::string path) const;

  // Any method, the body sent as JSON when given: the answer's value for 2xx,
  // Status for every other status, 404 included. Always recorded.
  boost::asio::awaitable<LcuResult<json::Value>> request(Method method, std::string path,
                                                         std::optional<json::Value> body) const;
  boost::asio::awaitable<LcuResult<json::Value>> post(std::string path, json::Value body) const;
  boost::asio::awaitable<LcuResult<json::Value>> put(std::string path, json::Value body) const;
  boost::asio::awaitable<LcuResult<json::Value>> patch(std::string path, json::Value body) const;
  boost::asio::awaitable<LcuResult<json::Value>> delete_(std::string path) const;

 private:
  explicit LcuClient(std::shared_ptr<const detail::LcuClientState> state) : state_(std::move(state)) {}

  template <class T>
  static boost::asio::awaitable<LcuResult<std::optional<T>>> read_as(
      boost::asio::awaitable<LcuResult<std::optional<json::Value>>> pending) {
    auto value = co_await std::move(pending);
    if (!value) co_return value.error();
    if (!*value) co_return std::optional<T>{};
    auto typed = json::read<T>(**value);
    if (!typed) co_return LcuError::json(std::move(typed.error().description));
    co_return std::optional<T>(std::move(*typed));
  }

  std::shared_ptr<const detail::LcuClientState> state_;
};

}  // namespace tarn::lcu
