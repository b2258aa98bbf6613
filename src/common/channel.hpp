// A bounded, multi-producer, single-consumer channel for coroutines on any
// number of threads.
//
// Sends wait for room. When the receiver is dropped, every waiting and later
// send completes at once with `false`, so a producer blocked on a full channel
// always notices that nobody listens any more. When the last sender is dropped,
// the receiver drains what is buffered and then receives none.
//
// Both waits honour per-operation cancellation (for example from
// `awaitable_operators`), completing with operation_aborted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/any_completion_handler.hpp>
#include <boost/asio/associated_cancellation_slot.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/prefer.hpp>
#include <boost/asio/system_executor.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/system/error_code.hpp>

namespace tarn {
namespace channel_detail {

using boost::system::error_code;

// A waiting operation: its handler, a tracked executor that keeps the
// handler's context alive while it waits, and its cancellation slot.
template <class Signature>
struct Waiter {
  std::uint64_t id = 0;
  boost::asio::any_completion_handler<Signature> handler;
  boost::asio::any_io_executor executor;
  boost::asio::cancellation_slot slot;
};

template <class Signature, class Handler>
Waiter<Signature> make_waiter(std::uint64_t id, Handler&& handler) {
  auto slot = boost::asio::get_associated_cancellation_slot(handler);
  boost::asio::any_io_executor executor = boost::asio::prefer(
      boost::asio::any_io_executor(boost::asio::get_associated_executor(handler, boost::asio::system_executor())),
      boost::asio::execution::outstanding_work.tracked);
  return Waiter<Signature>{id, std::move(handler), std::move(executor), slot};
}

// Completes a waiter on its own executor, never inline in the caller.
template <class Signature, class... Args>
void complete(Waiter<Signature>&& waiter, Args&&... args) {
  auto executor = waiter.executor;
  boost::asio::post(executor, [waiter = std::move(waiter), ... args = std::forward<Args>(args)]() mutable {
    if (waiter.slot.is_connected()) waiter.slot.clear();
    std::move(waiter.handler)(std::move(args)...);
  });
}

template <class T>
class State : public std::enable_shared_from_this<State<T>> {
 public:
  using SendSignature = void(error_code, bool);
  using ReceiveSignature = void(error_code, std::optional<T>);

  explicit State(std::size_t capacity) : capacity_(capacity) {}

  template <class Handler>
  void start_send(T value, Handler&& handler) {
    auto waiter = make_waiter<SendSignature>(0, std::forward<Handler>(handler));
    std::optional<Waiter<ReceiveSignature>> receiver;
    bool delivered = false;
    {
      std::lock_guard lock(mutex_);
      waiter.id = ++next_id_;
      if (!receiver_alive_) {
        delivered = false;
      } else if (receiver_) {
        // A receiver waits, so nothing is buffered: hand the value over.
        receiver = std::exchange(receiver_, std::nullopt);
        delivered = true;
      } else if (buffer_.size() < capacity_) {
        buffer_.push_back(std::move(value));
        delivered = true;
      } else {
        watch_cancellation(waiter);
        senders_.push_back(PendingSend{std::move(value), std::move(waiter)});
        return;
      }
    }
    if (receiver) complete(std::move(*receiver), error_code{}, std::optional<T>(std::move(value)));
    complete(std::move(waiter), error_code{}, delivered);
  }

  template <class Handler>
  void start_receive(Handler&& handler) {
    auto waiter = make_waiter<ReceiveSignature>(0, std::forward<Handler>(handler));
    std::optional<Waiter<SendSignature>> sender;
    std::optional<T> value;
    {
      std::lock_guard lock(mutex_);
      waiter.id = ++next_id_;
      if (!buffer_.empty()) {
        value = std::move(buffer_.front());
        buffer_.pop_front();
      }
      // Room was made (or nothing is buffered): the longest-waiting sender's
      // value moves up.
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
      if (!value && senders_alive_ > 0) {
        watch_cancellation(waiter);
        receiver_ = std::move(waiter);
        return;
      }
    }
    if (sender) complete(std::move(*sender), error_code{}, true);
    complete(std::move(waiter), error_code{}, std::move(value));
  }

  void add_sender() {
    std::lock_guard lock(mutex_);
    ++senders_alive_;
  }

  void drop_sender() {
    std::optional<Waiter<ReceiveSignature>> receiver;
    {
      std::lock_guard lock(mutex_);
      if (--senders_alive_ == 0 && buffer_.empty()) receiver = std::exchange(receiver_, std::nullopt);
    }
    if (receiver) complete(std::move(*receiver), error_code{}, std::optional<T>());
  }

  void drop_receiver() {
    std::deque<PendingSend> senders;
    std::deque<T> buffer;
    {
      std::lock_guard lock(mutex_);
      receiver_alive_ = false;
      senders.swap(senders_);
      buffer.swap(buffer_);
    }
    for (auto& send : senders) complete(std::move(send.waiter), error_code{}, false);
  }

  bool receiver_alive() {
    std::lock_guard lock(mutex_);
    return receiver_alive_;
  }

 private:
  struct PendingSend {
    T value;
    Waiter<SendSignature> waiter;
  };

  template <class Signature>
  void watch_cancellation(Waiter<Signature>& waiter) {
    if (!waiter.slot.is_connected()) return;
    waiter.slot.assign([weak = this->weak_from_this(), id = waiter.id](boost::asio::cancellation_type) {
      if (auto state = weak.lock()) state->cancel(id);
    });
  }

  void cancel(std::uint64_t id) {
    std::optional<Waiter<ReceiveSignature>> receiver;
    std::optional<Waiter<SendSignature>> sender;
    {
      std::lock_guard lock(mutex_);
      if (receiver_ && receiver_->id == id) receiver = std::exchange(receiver_, std::nullopt);
      for (auto it = senders_.begin(); it != senders_.end(); ++it) {
        if (it->waiter.id == id) {
          sender = std::move(it->waiter);
          senders_.erase(it);
          break;
        }
      }
    }
    const error_code aborted = boost::asio::error::operation_aborted;
    if (receiver) complete(std::move(*receiver), aborted, std::optional<T>());
    if (sender) complete(std::move(*sender), aborted, false);
  }

  std::mutex mutex_;
  const std::size_t capacity_;
  std::deque<T> buffer_;
  std::deque<PendingSend> senders_;
  std::optional<Waiter<ReceiveSignature>> receiver_;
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
  Sender(const Sender& other) : state_(other.state_) {
    if (state_) state_->add_sender();
  }
  Sender(Sender&& other) noexcept = default;
  Sender& operator=(Sender other) noexcept {
    std::swap(state_, other.state_);
    return *this;
  }
  ~Sender() {
    if (state_) state_->drop_sender();
  }

  // Completes with `true` once the value is in the channel, after waiting for
  // room, or with `false` when the receiver is gone (the value is dropped).
  template <class Token>
  auto async_send(T value, Token&& token) {
    return boost::asio::async_initiate<Token, void(boost::system::error_code, bool)>(
        [](auto handler, std::shared_ptr<channel_detail::State<T>> state, T value) {
          state->start_send(std::move(value), std::move(handler));
        },
        token, state_, std::move(value));
  }

  boost::asio::awaitable<bool> send(T value) {
    co_return co_await async_send(std::move(value), boost::asio::use_awaitable);
  }

  // Whether the receiver has been dropped.
  bool is_closed() const { return !state_ || !state_->receiver_alive(); }

 private:
  template <class U>
  friend std::pair<Sender<U>, Receiver<U>> make_channel(std::size_t capacity);

  explicit Sender(std::shared_ptr<channel_detail::State<T>> state) : state_(std::move(state)) {
    state_->add_sender();
  }

  std::shared_ptr<channel_detail::State<T>> state_;
};

// The receiving end; dropping it closes the channel for every sender.
template <class T>
class Receiver {
 public:
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;
  Receiver(Receiver&& other) noexcept = default;
  Receiver& operator=(Receiver&& other) noexcept {
    Receiver gone(std::move(*this));
    state_ = std::move(other.state_);
    return *this;
  }
  ~Receiver() {
    if (state_) state_->drop_receiver();
  }

  // Completes with the next value in sending order, or with none once every
  // sender is gone and the buffer is drained. Only one receive may wait at a time.
  template <class Token>
  auto async_receive(Token&& token) {
    return boost::asio::async_initiate<Token, void(boost::system::error_code, std::optional<T>)>(
        [](auto handler, std::shared_ptr<channel_detail::State<T>> state) {
          state->start_receive(std::move(handler));
        },
        token, state_);
  }

  boost::asio::awaitable<std::optional<T>> receive() {
    co_return co_await async_receive(boost::asio::use_awaitable);
  }

 private:
  template <class U>
  friend std::pair<Sender<U>, Receiver<U>> make_channel(std::size_t capacity);

  explicit Receiver(std::shared_ptr<channel_detail::State<T>> state) : state_(std::move(state)) {}

  std::shared_ptr<channel_detail::State<T>> state_;
};

// A channel holding at most `capacity` values besides those of waiting senders.
template <class T>
std::pair<Sender<T>, Receiver<T>> make_channel(std::size_t capacity) {
  auto state = std::make_shared<channel_detail::State<T>>(capacity);
  return {Sender<T>(state), Receiver<T>(state)};
}

}  // namespace tarn
