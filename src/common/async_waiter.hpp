// The waiting operation shared by the channel, the watch and the one-shot
// reply: a stored completion handler that is completed later, on its own
// executor, possibly from another thread.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include <boost/asio/any_completion_handler.hpp>
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/associated_cancellation_slot.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/defer.hpp>
#include <boost/asio/prefer.hpp>
#include <boost/asio/system_executor.hpp>
#include <boost/system/error_code.hpp>

namespace tarn::async_detail {

using boost::system::error_code;

// A waiting operation: its handler, a tracked executor that keeps the
// handler's context alive while it waits, and its cancellation slot.
template <class Signature>
struct Waiter {
  Waiter() = default;
  Waiter(std::uint64_t id, boost::asio::any_completion_handler<Signature> handler,
         boost::asio::any_io_executor executor, boost::asio::cancellation_slot slot)
      : id(id), handler(std::move(handler)), executor(std::move(executor)), slot(slot) {}
  Waiter(Waiter&&) noexcept = default;
  // Boost 1.81's any_completion_handler move assignment wraps the source in a
  // new handler instead of taking it over, and reconnects the cancellation of
  // the wrapped one to a slot that may already be gone. Waiters shift inside
  // their containers, so the handler is taken over by swapping instead.
  Waiter& operator=(Waiter&& other) noexcept {
    id = other.id;
    handler = nullptr;
    handler.swap(other.handler);
    executor = std::move(other.executor);
    slot = other.slot;
    return *this;
  }

  std::uint64_t id = 0;
  boost::asio::any_completion_handler<Signature> handler;
  boost::asio::any_io_executor executor;
  boost::asio::cancellation_slot slot;
};

template <class Signature, class Handler>
Waiter<Signature> make_waiter(std::uint64_t id, Handler&& handler) {
  boost::asio::any_io_executor executor = boost::asio::prefer(
      boost::asio::any_io_executor(boost::asio::get_associated_executor(handler, boost::asio::system_executor())),
      boost::asio::execution::outstanding_work.tracked);
  // The type-erased handler connects a cancellation state of its own to the
  // handler's slot; the waiter listens on that state's slot, so that nothing
  // replaces the state under the handler.
  boost::asio::any_completion_handler<Signature> erased(std::forward<Handler>(handler));
  const boost::asio::cancellation_slot slot = erased.get_cancellation_slot();
  return Waiter<Signature>(id, std::move(erased), std::move(executor), slot);
}

// Completes a waiter on its own executor, never inline in the caller. It is
// deferred rather than posted: when the caller already runs on the waiter's
// executor, the waiter resumes on this same thread once the caller's handler
// returns, instead of waking another thread of the pool.
template <class Signature, class... Args>
void complete(Waiter<Signature>&& waiter, Args&&... args) {
  auto executor = waiter.executor;
  boost::asio::defer(executor, [waiter = std::move(waiter), ... args = std::forward<Args>(args)]() mutable {
    if (waiter.slot.is_connected()) waiter.slot.clear();
    std::move(waiter.handler)(std::move(args)...);
  });
}

// Routes a cancellation of the waiter to `state->cancel(id)`, as long as the
// state still exists. The state completes the waiter with operation_aborted
// if it still holds it.
template <class State, class Signature>
void forward_cancellation(const std::shared_ptr<State>& state, Waiter<Signature>& waiter) {
  if (!waiter.slot.is_connected()) return;
  waiter.slot.assign([weak = std::weak_ptr<State>(state), id = waiter.id](boost::asio::cancellation_type) {
    if (auto alive = weak.lock()) alive->cancel(id);
  });
}

}  // namespace tarn::async_detail
