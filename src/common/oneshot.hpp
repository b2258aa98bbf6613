// A one-shot reply: the sender sets one value, the receiver awaits it, on any
// threads. A sender dropped without sending reports the drop to the receiver;
// the sender can tell whether anyone still waits for the value.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "common/async_ends.hpp"
#include "common/async_waiter.hpp"

namespace tarn {
namespace oneshot_detail {

using async_detail::complete;
using async_detail::error_code;
using async_detail::make_waiter;
using async_detail::Waiter;

template <class T>
class State : public std::enable_shared_from_this<State<T>> {
 public:
  using ReceiveSignature = void(error_code, std::optional<T>);

  bool send(T value) {
    std::optional<Waiter<ReceiveSignature>> waiter;
    {
      std::lock_guard lock(mutex_);
      sender_alive_ = false;
      if (!receiver_alive_) return false;
      if (!waiter_) {
        value_ = std::move(value);
        return true;
      }
      waiter = std::exchange(waiter_, std::nullopt);
    }
    complete(std::move(*waiter), error_code{}, std::optional<T>(std::move(value)));
    return true;
  }

  void drop_sender() {
    std::optional<Waiter<ReceiveSignature>> waiter;
    {
      std::lock_guard lock(mutex_);
      sender_alive_ = false;
      waiter = std::exchange(waiter_, std::nullopt);
    }
    if (waiter) complete(std::move(*waiter), error_code{}, std::optional<T>());
  }

  template <class Handler>
  void start_receive(Handler&& handler) {
    auto waiter = make_waiter<ReceiveSignature>(0, std::forward<Handler>(handler));
    std::optional<T> value;
    {
      std::lock_guard lock(mutex_);
      waiter.id = ++next_id_;
      if (!value_ && sender_alive_) {
        async_detail::forward_cancellation(this->shared_from_this(), waiter);
        waiter_ = std::move(waiter);
        return;
      }
      value = std::exchange(value_, std::nullopt);
    }
    complete(std::move(waiter), error_code{}, std::move(value));
  }

  void drop_receiver() {
    std::optional<T> value;
    {
      std::lock_guard lock(mutex_);
      receiver_alive_ = false;
      value = std::exchange(value_, std::nullopt);
    }
  }

  bool receiver_alive() {
    std::lock_guard lock(mutex_);
    return receiver_alive_;
  }

  bool settled() {
    std::lock_guard lock(mutex_);
    return value_.has_value() || !sender_alive_;
  }

  void cancel(std::uint64_t id) {
    std::optional<Waiter<ReceiveSignature>> waiter;
    {
      std::lock_guard lock(mutex_);
      if (waiter_ && waiter_->id == id) waiter = std::exchange(waiter_, std::nullopt);
    }
    if (waiter) complete(std::move(*waiter), boost::asio::error::operation_aborted, std::optional<T>());
  }

 private:
  std::mutex mutex_;
  std::optional<T> value_;
  std::optional<Waiter<ReceiveSignature>> waiter_;
  bool sender_alive_ = true;
  bool receiver_alive_ = true;
  std::uint64_t next_id_ = 0;
};

}  // namespace oneshot_detail

template <class T>
class OneshotReceiver;

// Sets the one value. Dropping it unsent tells the receiver so.
template <class T>
class OneshotSender {
 public:
  // Hands the value over and spends the sender. `false` when the receiver is
  // gone (the value is dropped) or the sender was already spent.
  bool send(T value) {
    auto state = end_.release();
    return state && state->send(std::move(value));
  }

  // Whether nobody will take the value: the receiver is gone or the sender
  // is spent.
  bool is_closed() const { return !end_.state() || !end_.state()->receiver_alive(); }

 private:
  using State = oneshot_detail::State<T>;

  template <class U>
  friend std::pair<OneshotSender<U>, OneshotReceiver<U>> make_oneshot();

  explicit OneshotSender(std::shared_ptr<State> state) : end_(std::move(state)) {}

  async_detail::UniqueEnd<State, &State::drop_sender> end_;
};

// Awaits the one value. Dropping it makes the sender's value go nowhere.
template <class T>
class OneshotReceiver {
 public:
  // Completes with the value, or with none when the sender was dropped
  // without sending (or the value was already taken).
  template <class Token>
  auto async_receive(Token&& token) {
    return boost::asio::async_initiate<Token, void(boost::system::error_code, std::optional<T>)>(
        [](auto handler, std::shared_ptr<State> state) { state->start_receive(std::move(handler)); }, token,
        end_.state());
  }

  boost::asio::awaitable<std::optional<T>> receive() {
    co_return co_await async_receive(boost::asio::use_awaitable);
  }

  // Whether a receive would complete at once: the value was sent or the
  // sender is gone. Takes nothing, so a task serving several sources can ask
  // before it waits.
  bool settled() const { return end_.state()->settled(); }

 private:
  using State = oneshot_detail::State<T>;

  template <class U>
  friend std::pair<OneshotSender<U>, OneshotReceiver<U>> make_oneshot();

  explicit OneshotReceiver(std::shared_ptr<State> state) : end_(std::move(state)) {}

  async_detail::UniqueEnd<State, &State::drop_receiver> end_;
};

template <class T>
std::pair<OneshotSender<T>, OneshotReceiver<T>> make_oneshot() {
  auto state = std::make_shared<oneshot_detail::State<T>>();
  return {OneshotSender<T>(state), OneshotReceiver<T>(state)};
}

}  // namespace tarn
