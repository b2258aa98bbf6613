// A multi-producer, single-consumer channel for coroutines on any number of
// threads, bounded or unbounded.
//
// Sends wait for room. When the receiver is dropped, every waiting and later
// send completes at once with `false`, so a producer blocked on a full channel
// always notices that nobody listens any more. When the last sender is dropped,
// the receiver drains what is buffered and then receives none.
//
// A consumer that serves several sources can ask without waiting
// (`try_receive`) and wait for a value without taking it (`wait_ready`), so
// that a wait it abandons never swallows a value.
//
// Every wait honours per-operation cancellation (for example from
// `awaitable_operators`), completing with operation_aborted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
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
#include "common/fifo.hpp"

namespace tarn {

// What a send that does not wait found.
enum class SendStatus { sent, full, closed };

// What a receive that does not wait found; `value` is set exactly when one
// was received.
enum class ReceiveStatus { received, empty, closed };

template <class T>
struct TryReceive {
  ReceiveStatus status;
  std::optional<T> value;
};

namespace channel_detail {

using async_detail::complete;
using async_detail::error_code;
using async_detail::make_waiter;
using async_detail::Waiter;

template <class T>
class State : public std::enable_shared_from_this<State<T>> {
 public:
  using SendSignature = void(error_code, bool);
  using ReceiveSignature = void(error_code, std::optional<T>);
  using ReadySignature = void(error_code);

  explicit State(std::size_t capacity) : capacity_(capacity) {}

  template <class Handler>
  void start_send(T value, Handler&& handler) {
    auto waiter = make_waiter<SendSignature>(0, std::forward<Handler>(handler));
    Wakeups wakeups;
    std::optional<bool> delivered;
    {
      std::lock_guard lock(mutex_);
      waiter.id = ++next_id_;
      if (!receiver_alive_) {
        delivered = false;
      } else if (buffer_.size() < capacity_ || receiver_) {
        deliver(std::move(value), wakeups);
        delivered = true;
      } else {
        // Full: the send waits, but its value is already there to be taken.
        async_detail::forward_cancellation(this->shared_from_this(), waiter);
        senders_.push_back(PendingSend{std::move(value), std::move(waiter)});
        wakeups.ready = std::exchange(ready_, std::nullopt);
      }
    }
    wakeups.finish();
    if (delivered) complete(std::move(waiter), error_code{}, *delivered);
  }

  SendStatus try_send(T value) {
    Wakeups wakeups;
    {
      std::lock_guard lock(mutex_);
      if (!receiver_alive_) return SendStatus::closed;
      if (buffer_.size() >= capacity_ && !receiver_) return SendStatus::full;
      deliver(std::move(value), wakeups);
    }
    wakeups.finish();
    return SendStatus::sent;
  }

  template <class Handler>
  void start_receive(Handler&& handler) {
    auto waiter = make_waiter<ReceiveSignature>(0, std::forward<Handler>(handler));
    std::optional<Waiter<SendSignature>> sender;
    std::optional<T> value;
    {
      std::lock_guard lock(mutex_);
      waiter.id = ++next_id_;
      value = take(sender);
      if (!value && senders_alive_ > 0) {
        async_detail::forward_cancellation(this->shared_from_this(), waiter);
        receiver_ = std::move(waiter);
        return;
      }
    }
    if (sender) complete(std::move(*sender), error_code{}, true);
    complete(std::move(waiter), error_code{}, std::move(value));
  }

  TryReceive<T> try_receive() {
    std::optional<Waiter<SendSignature>> sender;
    TryReceive<T> result{ReceiveStatus::empty, std::nullopt};
    {
      std::lock_guard lock(mutex_);
      result.value = take(sender);
      if (result.value) {
        result.status = ReceiveStatus::received;
      } else if (senders_alive_ == 0) {
        result.status = ReceiveStatus::closed;
      }
    }
    if (sender) complete(std::move(*sender), error_code{}, true);
    return result;
  }

  // Completes once a receive would not wait: a value is waiting or every
  // sender is gone. Takes nothing.
  template <class Handler>
  void start_wait_ready(Handler&& handler) {
    auto waiter = make_waiter<ReadySignature>(0, std::forward<Handler>(handler));
    {
      std::lock_guard lock(mutex_);
      waiter.id = ++next_id_;
      if (buffer_.empty() && senders_.empty() && senders_alive_ > 0) {
        async_detail::forward_cancellation(this->shared_from_this(), waiter);
        ready_ = std::move(waiter);
        return;
      }
    }
    complete(std::move(waiter), error_code{});
  }

  void add_sender() {
    std::lock_guard lock(mutex_);
    ++senders_alive_;
  }

  void drop_sender() {
    Wakeups wakeups;
    {
      std::lock_guard lock(mutex_);
      if (--senders_alive_ > 0) return;
      if (buffer_.empty()) wakeups.receiver = std::exchange(receiver_, std::nullopt);
      wakeups.ready = std::exchange(ready_, std::nullopt);
    }
    if (wakeups.receiver) complete(std::move(*wakeups.receiver), error_code{}, std::optional<T>());
    wakeups.finish();
  }

  void drop_receiver() {
    Fifo<PendingSend> senders;
    Fifo<T> buffer;
    {
      std::lock_guard lock(mutex_);
      receiver_alive_ = false;
      senders.swap(senders_);
      buffer.swap(buffer_);
    }
    for (std::size_t i = 0; i < senders.size(); ++i) complete(std::move(senders[i].waiter), error_code{}, false);
  }

  bool receiver_alive() {
    std::lock_guard lock(mutex_);
    return receiver_alive_;
  }

  bool senders_alive() {
    std::lock_guard lock(mutex_);
    return senders_alive_ > 0;
  }

  void cancel(std::uint64_t id) {
    std::optional<Waiter<ReceiveSignature>> receiver;
    std::optional<Waiter<SendSignature>> sender;
    std::optional<Waiter<ReadySignature>> ready;
    {
      std::lock_guard lock(mutex_);
      if (receiver_ && receiver_->id == id) receiver = std::exchange(receiver_, std::nullopt);
      if (ready_ && ready_->id == id) ready = std::exchange(ready_, std::nullopt);
      for (std::size_t i = 0; i < senders_.size(); ++i) {
        if (senders_[i].waiter.id == id) {
          sender = std::move(senders_[i].waiter);
          senders_.erase(i);
          break;
        }
      }
    }
    const error_code aborted = boost::asio::error::operation_aborted;
    if (receiver) complete(std::move(*receiver), aborted, std::optional<T>());
    if (sender) complete(std::move(*sender), aborted, false);
    if (ready) complete(std::move(*ready), aborted);
  }

 private:
  struct PendingSend {
    T value;
    Waiter<SendSignature> waiter;
  };

  // Waiters taken out under the lock and completed after it is released.
  struct Wakeups {
    std::optional<Waiter<ReceiveSignature>> receiver;
    std::optional<T> value;
    std::optional<Waiter<ReadySignature>> ready;

    void finish() {
      if (receiver && value) complete(std::move(*receiver), error_code{}, std::move(value));
      if (ready) complete(std::move(*ready), error_code{});
    }
  };

  // Hands the value to a waiting receive, or buffers it and wakes a waiting
  // readiness check. Called under the lock with room or a waiting receive.
  void deliver(T value, Wakeups& wakeups) {
    if (receiver_) {
      // A receive waits, so nothing is buffered: hand the value over.
      wakeups.receiver = std::exchange(receiver_, std::nullopt);
      wakeups.value = std::move(value);
    } else {
      buffer_.push_back(std::move(value));
      wakeups.ready = std::exchange(ready_, std::nullopt);
    }
  }

  // Takes the next value in sending order; the longest-waiting sender's value
  // moves up into the room this makes, and that sender is returned for
  // completion. Called under the lock.
  std::optional<T> take(std::optional<Waiter<SendSignature>>& sender) {
    std::optional<T> value;
    if (!buffer_.empty()) {
      value = std::move(buffer_.front());
      buffer_.pop_front();
    }
    if (!senders_.empty()) {
      PendingSend send = std::move(senders_.front());
      senders_.pop_front();
      if (value) {
        buffer_.push_back(std::move(send.value));
      } else {
        value = std::move(send.value);
      }
      sender = std::move(send.waiter);
    }
    return value;
  }

  std::mutex mutex_;
  const std::size_t capacity_;
  Fifo<T> buffer_;
  Fifo<PendingSend> senders_;
  std::optional<Waiter<ReceiveSignature>> receiver_;
  std::optional<Waiter<ReadySignature>> ready_;
  std::size_t senders_alive_ = 0;
  bool receiver_alive_ = true;
  std::uint64_t next_id_ = 0;
};

}  // namespace channel_detail

template <class T>
class Receiver;

// The sending end; copies are further senders of the same channel.
template <class T>
class Sender {
 public:
  // Completes with `true` once the value is in the channel, after waiting for
  // room, or with `false` when the receiver is gone (the value is dropped).
  template <class Token>
  auto async_send(T value, Token&& token) {
    return boost::asio::async_initiate<Token, void(boost::system::error_code, bool)>(
        [](auto handler, std::shared_ptr<channel_detail::State<T>> state, T value) {
          state->start_send(std::move(value), std::move(handler));
        },
        token, end_.state(), std::move(value));
  }

  boost::asio::awaitable<bool> send(T value) {
    co_return co_await async_send(std::move(value), boost::asio::use_awaitable);
  }

  // Puts the value in the channel only if that needs no wait.
  SendStatus try_send(T value) { return end_.state()->try_send(std::move(value)); }

  // Whether the receiver has been dropped.
  bool is_closed() const { return !end_.state() || !end_.state()->receiver_alive(); }

 private:
  using State = channel_detail::State<T>;

  template <class U>
  friend std::pair<Sender<U>, Receiver<U>> make_channel(std::size_t capacity);

  explicit Sender(std::shared_ptr<State> state) : end_(std::move(state)) {}

  async_detail::SharedEnd<State, &State::add_sender, &State::drop_sender> end_;
};

// The receiving end; dropping it closes the channel for every sender.
template <class T>
class Receiver {
 public:
  // Completes with the next value in sending order, or with none once every
  // sender is gone and the buffer is drained. Only one receive may wait at a time.
  template <class Token>
  auto async_receive(Token&& token) {
    return boost::asio::async_initiate<Token, void(boost::system::error_code, std::optional<T>)>(
        [](auto handler, std::shared_ptr<State> state) { state->start_receive(std::move(handler)); }, token,
        end_.state());
  }

  boost::asio::awaitable<std::optional<T>> receive() {
    co_return co_await async_receive(boost::asio::use_awaitable);
  }

  // The next value if one is waiting, without waiting; `closed` once every
  // sender is gone and the buffer is drained.
  TryReceive<T> try_receive() { return end_.state()->try_receive(); }

  // Completes, taking nothing, once `try_receive` would find a value or the
  // channel closed. Abandoning this wait loses no value. It counts as the
  // one receive that may wait.
  template <class Token>
  auto async_wait_ready(Token&& token) {
    return boost::asio::async_initiate<Token, void(boost::system::error_code)>(
        [](auto handler, std::shared_ptr<State> state) { state->start_wait_ready(std::move(handler)); }, token,
        end_.state());
  }

  boost::asio::awaitable<void> wait_ready() { co_await async_wait_ready(boost::asio::use_awaitable); }

  // Whether every sender has been dropped; values may still be buffered.
  bool is_closed() const { return !end_.state() || !end_.state()->senders_alive(); }

 private:
  using State = channel_detail::State<T>;

  template <class U>
  friend std::pair<Sender<U>, Receiver<U>> make_channel(std::size_t capacity);

  explicit Receiver(std::shared_ptr<State> state) : end_(std::move(state)) {}

  async_detail::UniqueEnd<State, &State::drop_receiver> end_;
};

// A channel holding at most `capacity` values besides those of waiting senders.
template <class T>
std::pair<Sender<T>, Receiver<T>> make_channel(std::size_t capacity) {
  auto state = std::make_shared<channel_detail::State<T>>(capacity);
  return {Sender<T>(state), Receiver<T>(state)};
}

// The sending end of an unbounded channel: a send never waits. Copies are
// further senders of the same channel.
template <class T>
class UnboundedSender {
 public:
  // Puts the value in the channel; `false` when the receiver is gone (the
  // value is dropped).
  bool send(T value) { return sender_.try_send(std::move(value)) == SendStatus::sent; }

  // Whether the receiver has been dropped.
  bool is_closed() const { return sender_.is_closed(); }

 private:
  template <class U>
  friend std::pair<UnboundedSender<U>, Receiver<U>> make_unbounded_channel();

  explicit UnboundedSender(Sender<T> sender) : sender_(std::move(sender)) {}

  Sender<T> sender_;
};

template <class T>
std::pair<UnboundedSender<T>, Receiver<T>> make_unbounded_channel() {
  auto [sender, receiver] = make_channel<T>(std::numeric_limits<std::size_t>::max());
  return {UnboundedSender<T>(std::move(sender)), std::move(receiver)};
}

}  // namespace tarn
