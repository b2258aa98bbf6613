// GET over HTTPS only, for the update feed and its packages: the system's
// roots (plus a test build's own authority), host names checked, and time
// limits on connecting and on silence so that a stalled server cannot hold
// a check or a download forever.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "common/result.hpp"

namespace boost::asio::ssl {
class context;
}

namespace tarn::desktop::update {

struct HttpsLimits {
  // Resolving, connecting and the TLS handshake together.
  std::chrono::milliseconds connect{10000};
  // The longest the server may send nothing while an answer is due.
  std::chrono::milliseconds idle{30000};
  // The whole exchange, redirects included.
  std::chrono::milliseconds total{120000};
  std::uint64_t max_body = 1024 * 1024;
  int max_redirects = 5;
};

struct HttpsAnswer {
  unsigned status = 0;
  std::string body;
};

class HttpsGetter {
 public:
  // Trusts the system's roots (unless `system_roots` is false) and, when not
  // empty, `extra_authority_pem`.
  static Result<HttpsGetter, std::string> create(std::string_view extra_authority_pem, bool system_roots = true);

  // Fetches `url` (https only) asking for `accept`, following redirects to
  // other https addresses. Any status comes back as an answer; errors are
  // texts such as "connect: Connection refused" or "read: timed out".
  boost::asio::awaitable<Result<HttpsAnswer, std::string>> get(std::string url, std::string accept,
                                                               HttpsLimits limits) const;

 private:
  explicit HttpsGetter(std::shared_ptr<boost::asio::ssl::context> context) : context_(std::move(context)) {}
  std::shared_ptr<boost::asio::ssl::context> context_;
};

}  // namespace tarn::desktop::update
