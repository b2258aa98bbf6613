// The HTTP(S) client behind the League client's REST and Live Client Data
// clients: one time limit per exchange and a pool of kept-alive connections.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "common/result.hpp"
#include "lcu/http_method.hpp"
#include "lcu/tls.hpp"

namespace tarn::lcu {
namespace detail {
struct HttpClientState;
}

struct HttpResponse {
  std::uint16_t status = 0;
  std::string body;
};

struct HttpClientConfig {
  TlsConnector tls;
  // For the whole exchange: resolving, connecting, the TLS handshake, sending,
  // and reading the answer's head and body.
  std::chrono::milliseconds time_limit{10000};
  // Sent as the Authorization header of every request when present.
  std::optional<std::string> authorization;
  // When false, an answer outside 2xx comes back without its body: reading
  // stops after the head and the connection is closed.
  bool read_error_bodies = true;
};

// Cheap to copy; copies share one pool of idle connections. A connection
// belongs to the io_context of the coroutine that opened it and is reused only
// from that context, so a client must not outlive the contexts it ran on.
class HttpClient {
 public:
  explicit HttpClient(HttpClientConfig config);

  // Sends one request to an "http" or "https" URL and reads the whole answer,
  // whatever its status. `json_body` goes out with Content-Type
  // "application/json"; without it the request has neither body nor type.
  // Errors are texts for LcuError::Http ("connect: Connection refused").
  // A kept-alive connection found closed before use is set aside. One that
  // the server closes without answering is replaced by a fresh one once,
  // within the same time limit, but only when the request cannot have taken
  // effect twice: its bytes were not all written, or its method is GET, PUT
  // or DELETE. Otherwise the failure is returned.
  boost::asio::awaitable<Result<HttpResponse, std::string>> send(Method method, std::string url,
                                                                 std::optional<std::string> json_body) const;

  // A client with the same settings and a pool of its own, for requests made
  // from a context that may end before this client's copies do: its idle
  // connections go when the last copy of the new client goes.
  HttpClient with_own_pool() const;

 private:
  std::shared_ptr<detail::HttpClientState> state_;
};

}  // namespace tarn::lcu
