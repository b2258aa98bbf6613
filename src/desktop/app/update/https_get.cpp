// The update client's HTTPS exchanges over Beast; the only Beast code of the
// desktop. One connection per request: checks are hours apart.
#include "desktop/app/update/https_get.hpp"

#include <exception>
#include <optional>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/host_name_verification.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>
#include <fmt/format.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include "lcu/resolve.hpp"
#include "lcu/tls.hpp"
#include "lcu/url.hpp"

namespace tarn::desktop::update {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using boost::system::error_code;
using Stream = beast::ssl_stream<beast::tcp_stream>;

// Makes each operation return its error as the first element of a tuple instead of throwing, so
// that the message can name the step that failed.
constexpr auto kUseTuple = asio::as_tuple(asio::use_awaitable);

// The sooner of the step's own limit and the whole exchange's deadline.
Clock::time_point step_deadline(std::chrono::milliseconds step, Clock::time_point deadline) {
  // With a step limit of 30 s and 10 s left of the exchange, the step gets 10 s.
  return std::min(Clock::now() + step, deadline);
}

// One answer, and where it points when it is a redirect.
struct Exchanged {
  HttpsAnswer answer;
  std::string location;
};

// Makes one request on a fresh connection and returns its answer, redirects included; following
// them is left to the caller. Resolving, connecting, the handshake, writing and reading run in
// turn, and the first failure ends the exchange with a text. The references must stay valid until
// the coroutine ends, which holds as the caller awaits it directly.
asio::awaitable<Result<Exchanged, std::string>> exchange(asio::ssl::context& context, const lcu::UrlTarget& target,
                                                           const std::string& accept, const HttpsLimits& limits,
                                                           Clock::time_point deadline) {
  // Taken once for the name lookup, the connection and the handshake together: with a limit of 10
  // s, a lookup of 4 s leaves 6 s for the other two.
  const auto connect_deadline = step_deadline(limits.connect, deadline);
  auto endpoints = co_await lcu::resolve_until(target, connect_deadline);
  if (!endpoints) co_return endpoints.error();

  Stream stream(co_await asio::this_coro::executor, context);
  stream.set_verify_mode(asio::ssl::verify_peer);
  // Checking the chain alone would accept a valid certificate of another host; this ties it to the
  // host asked for. Both settings must be in place before the handshake.
  stream.set_verify_callback(asio::ssl::host_name_verification(target.host));
  // The server name lets a host that serves several names choose the right certificate. TLS allows
  // only host names there, so it is left out for an IP address.
  if (!lcu::is_ip_literal(target.host) && SSL_set_tlsext_host_name(stream.native_handle(), target.host.c_str()) != 1) {
    co_return std::string("TLS handshake: cannot set the server name");
  }
  auto& tcp_stream = beast::get_lowest_layer(stream);
  // The expiry stays in force until it is set again, so it covers the handshake too.
  tcp_stream.expires_at(connect_deadline);
  auto [connect_error, endpoint] = co_await tcp_stream.async_connect(*endpoints, kUseTuple);
  if (connect_error) co_return lcu::step_error("connect", connect_error);
  auto [handshake_error] = co_await stream.async_handshake(asio::ssl::stream_base::client, kUseTuple);
  if (handshake_error) {
    const long verified = SSL_get_verify_result(stream.native_handle());
    // A rejected certificate gets its own reason in the message, which says more than the general
    // handshake error. A timeout is still reported as a timeout.
    if (handshake_error != beast::error::timeout && verified != X509_V_OK) {
      co_return fmt::format("TLS handshake: certificate verify failed: {}", X509_verify_cert_error_string(verified));
    }
    co_return lcu::step_error("TLS handshake", handshake_error);
  }

  http::request<http::empty_body> request(http::verb::get, target.resource, 11);
  request.set(http::field::host, target.host_header);
  request.set(http::field::accept, accept);
  request.set(http::field::user_agent, "Tarn updater");
  // From here the silence limit replaces the connect limit; writing the request and waiting for
  // the head each get a fresh one.
  tcp_stream.expires_at(step_deadline(limits.idle, deadline));
  auto [write_error, written] = co_await http::async_write(stream, request, kUseTuple);
  if (write_error) co_return lcu::step_error("write", write_error);

  beast::flat_buffer buffer;
  http::response_parser<http::string_body> parser;
  // Set before anything is read, as it bounds how much of an answer is gathered in memory.
  parser.body_limit(limits.max_body);
  tcp_stream.expires_at(step_deadline(limits.idle, deadline));
  // The read may take in bytes of the body along with the head. They stay in `buffer`, so the
  // body's reads must go on with the same buffer and parser.
  auto [head_error, head] = co_await http::async_read_header(stream, buffer, parser, kUseTuple);
  if (head_error) co_return lcu::step_error("read", head_error);
  // Each piece of the body renews the silence limit; the deadline stays.
  while (!parser.is_done()) {
    tcp_stream.expires_at(step_deadline(limits.idle, deadline));
    auto [read_error, read] = co_await http::async_read_some(stream, buffer, parser, kUseTuple);
    if (read_error == http::error::body_limit) co_return std::string("read: the answer is too large");
    if (read_error) co_return lcu::step_error("read", read_error);
  }
  auto& response = parser.get();
  Exchanged exchanged;
  exchanged.answer.status = response.result_int();
  exchanged.answer.body = std::move(response.body());
  // Empty when the answer has no such header, which redirect_target then turns down.
  exchanged.location = std::string(response[http::field::location]);
  // The server may keep the connection; it is dropped without a TLS close:
  // nothing more is read from it.
  co_return exchanged;
}

// Other 3xx codes, such as 304, go back to the caller as plain answers. The five need no telling
// apart, since the request is a GET before and after the redirect.
bool is_redirect(unsigned status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// A redirect's target: an absolute https URL, or a path on the same origin;
// nothing for anything else.
std::optional<std::string> redirect_target(const lcu::UrlTarget& from, const std::string& location) {
  if (location.starts_with("/") && !location.starts_with("//")) {
    return fmt::format("https://{}{}", from.host_header, location);
  }
  if (location.size() >= 8 && (location.compare(0, 8, "https://") == 0 || location.compare(0, 8, "HTTPS://") == 0)) {
    return location;
  }
  return std::nullopt;
}

}  // namespace

// Builds the TLS context once, for use by later requests. Failures, thrown ones included, come
// back as text.
Result<HttpsGetter, std::string> HttpsGetter::create(std::string_view extra_authority_pem, bool system_roots) {
  try {
    auto context = std::make_shared<asio::ssl::context>(asio::ssl::context::tls_client);
    error_code error;
    // With neither the system's roots nor an extra authority the context trusts no one, and
    // certificate checks then fail.
    if (system_roots) {
      context->set_default_verify_paths(error);
      if (error) return "cannot load the system's certificate authorities: " + error.message();
    }
    if (!extra_authority_pem.empty()) {
      context->add_certificate_authority(asio::buffer(extra_authority_pem.data(), extra_authority_pem.size()), error);
      if (error) return "unusable certificate authority: " + error.message();
    }
    context->set_verify_mode(asio::ssl::verify_peer, error);
    if (error) return error.message();
    return HttpsGetter(std::move(context));
  } catch (const std::exception& ex) {
    return std::string(ex.what());
  }
}

// Repeats the exchange until an answer isn't a redirect. The texts are taken by value because they
// must outlive the coroutine's suspensions, and `url` is overwritten at each hop.
asio::awaitable<Result<HttpsAnswer, std::string>> HttpsGetter::get(std::string url, std::string accept,
                                                                   HttpsLimits limits) const {
  try {
    // Set once before the loop, so all hops share the total time; a chain of redirects can't
    // extend it.
    const auto deadline = Clock::now() + limits.total;
    for (int redirects = 0;; ++redirects) {
      // Each redirect's address goes through the same parsing as the first URL.
      auto target = lcu::parse_url_target(url, "", "https");
      if (!target) co_return target.error();
      auto exchanged = co_await exchange(*context_, *target, accept, limits, deadline);
      if (!exchanged) co_return std::move(exchanged.error());
      if (!is_redirect(exchanged->answer.status)) co_return std::move(exchanged->answer);
      // With a limit of 3, the fourth request may still bring the answer, but a fourth redirect is
      // an error. With 0 the first redirect already fails.
      if (redirects == limits.max_redirects) co_return std::string("too many redirects");
      auto next = redirect_target(*target, exchanged->location);
      if (!next) co_return std::string("redirected to an address that is not HTTPS");
      url = std::move(*next);
    }
  } catch (const std::exception& ex) {
    // Exceptions become error texts as well, so the caller has one kind of failure to handle.
    co_return std::string(ex.what());
  }
}

}  // namespace tarn::desktop::update
