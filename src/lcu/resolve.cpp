#include "lcu/resolve.hpp"

#include <memory>
#include <optional>
#include <utility>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/error.hpp>

#include "lcu/tls.hpp"

namespace tarn::lcu {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using boost::system::error_code;

std::string step_error(std::string_view step, const error_code& error) {
  if (error == boost::beast::error::timeout) return std::string(step) + ": timed out";
  return std::string(step) + ": " + error.message();
}

asio::awaitable<Result<tcp::resolver::results_type, std::string>> resolve_until(
    const UrlTarget& target, std::chrono::steady_clock::time_point deadline) {
  struct Pending {
    explicit Pending(const asio::any_io_executor& executor) : resolver(executor), done(executor) {}
    tcp::resolver resolver;
    asio::steady_timer done;
    std::optional<std::pair<error_code, tcp::resolver::results_type>> outcome;
  };
  auto pending = std::make_shared<Pending>(co_await asio::this_coro::executor);
  pending->done.expires_at(deadline);
  auto flags = tcp::resolver::numeric_service;
  if (is_ip_literal(target.host)) flags = flags | tcp::resolver::numeric_host;
  pending->resolver.async_resolve(target.host, target.port, flags,
                                  [pending](error_code error, tcp::resolver::results_type results) {
                                    pending->outcome.emplace(error, std::move(results));
                                    pending->done.cancel();
                                  });
  co_await pending->done.async_wait(asio::as_tuple(asio::use_awaitable));
  if (!pending->outcome) {
    pending->resolver.cancel();
    co_return std::string("resolve: timed out");
  }
  auto& [error, results] = *pending->outcome;
  if (error) co_return step_error("resolve", error);
  co_return std::move(results);
}

}  // namespace tarn::lcu
