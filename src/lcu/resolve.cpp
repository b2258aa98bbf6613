/*
 * Races a name lookup against a deadline and words the failure of a step. The lookup's handler
 * puts its error and addresses into a one-slot channel, and the coroutine waits for that channel
 * or a timer, whichever finishes first. The caller gets a Result either way: the addresses, or a
 * text in the form step_error gives.
 */
#include "lcu/resolve.hpp"

#include <memory>
#include <optional>
#include <utility>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/error.hpp>

#include "common/channel.hpp"
#include "lcu/tls.hpp"

namespace tarn::lcu {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using boost::system::error_code;
using namespace asio::experimental::awaitable_operators;

namespace {

// Taking the error code as a value keeps a cancelled wait from throwing, so the timer can lose the
// race quietly.
asio::awaitable<void> sleep_until(asio::any_io_executor executor, std::chrono::steady_clock::time_point deadline) {
  asio::steady_timer timer(executor, deadline);
  co_await timer.async_wait(asio::as_tuple(asio::use_awaitable));
}

}  // namespace

std::string step_error(std::string_view step, const error_code& error) {
  if (error == boost::beast::error::timeout) return std::string(step) + ": timed out";
  return std::string(step) + ": " + error.message();
}

asio::awaitable<Result<tcp::resolver::results_type, std::string>> resolve_until(
    const UrlTarget& target, std::chrono::steady_clock::time_point deadline) {
  using Resolved = std::pair<error_code, tcp::resolver::results_type>;
  const auto executor = co_await asio::this_coro::executor;
  // The answer comes through a channel, not by waking a timer: the answer's
  // handler may run on another thread of the pool before the wait has begun.
  auto [sender, receiver] = make_channel<Resolved>(1);
  // The handler holds a share too, so the resolver outlives this coroutine when the deadline
  // passes first.
  auto resolver = std::make_shared<tcp::resolver>(executor);
  auto flags = tcp::resolver::numeric_service;
  if (is_ip_literal(target.host)) flags = flags | tcp::resolver::numeric_host;
  resolver->async_resolve(target.host, target.port, flags,
                          [resolver, sender = std::move(sender)](error_code error,
                                                                 tcp::resolver::results_type results) mutable {
                            sender.try_send(Resolved(error, std::move(results)));
                          });
  auto answer = receiver.receive();
  auto timeout = sleep_until(executor, deadline);
  auto either = std::move(answer) || std::move(timeout);
  auto first = co_await std::move(either);
  // Index 1 is the timer; index 0 with nothing in it is a channel that ended without an answer,
  // reported as a timeout as well.
  if (first.index() == 1 || !std::get<0>(first)) {
    resolver->cancel();
    co_return std::string("resolve: timed out");
  }
  auto& [error, results] = *std::get<0>(first);
  if (error) co_return step_error("resolve", error);
  co_return std::move(results);
}

}  // namespace tarn::lcu
