// A watch: one current value, shared and immutable, that one sender replaces
// and any number of receivers follow, on any number of threads.
//
// Every publication advances the value's version; each receiver remembers the
// version it last marked seen. A receiver that looks late sees only the latest
// value and skips those published in between. Dropping the sender closes the
// watch for the receivers; the sender can tell when every receiver is gone.
//
// `changed` only waits: it marks nothing seen, so a wait that is abandoned
// (cancelled, or the losing side of `||`) loses no change. The loop of a
// follower is:
//
//   while (co_await receiver.changed()) {
//     auto value = receiver.borrow_and_update();
//     ...
//   }
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <utility>
#include <vector>

#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "common/async_waiter.hpp"

namespace tarn {
namespace watch_detail {

using async_detail::complete;
using async_detail::error_code;
using async_detail::make_waiter;
using async_detail::Waiter;

template <class T>
class State : public std::enable_shared_from_this<State<T>> {
 public:
  using Value = std::shared_ptr<const T>;
  using ChangedSignature = void(error_code, bool);

  explicit State(Value initial) : value_(std::move(initial)) {}

  Value borrow() const {
    std::shared_lock lock(mutex_);
    return value_;
  }

  std::pair<Value, std::uint64_t> borrow_with_version() const {
    std::shared_lock lock(mutex_);
    return {value_, version_};
  }

  std::uint64_t version() const {
    std::shared_lock lock(mutex_);
    return version_;
  }

  // Runs `modify` on the held value under the write lock, so that readers
  // see either the old or the new value and nobody else writes meanwhile. When
  // it returns true, the value counts as a new version and every waiting
  // receiver wakes.
  template <class Modify>
  bool modify(Modify&& modify) {
    std::vector<Waiter<ChangedSignature>> woken;
    {
      std::unique_lock lock(mutex_);
      if (!modify(value_)) return false;
      ++version_;
      woken.swap(waiters_);
    }
    for (auto& waiter : woken) complete(std::move(waiter), error_code{}, true);
    return true;
  }

  // Completes with true once the version differs from `seen`, or with false
  // once the sender is gone with nothing unseen left.
  template <class Handler>
  void start_changed(std::uint64_t seen, Handler&& handler) {
    auto waiter = make_waiter<ChangedSignature>(0, std::forward<Handler>(handler));
    bool changed = false;
    {
      std::unique_lock lock(mutex_);
      waiter.id = ++next_id_;
      changed = version_ != seen;
      if (!changed && sender_alive_) {
        async_detail::forward_cancellation(this->shared_from_this(), waiter);
        waiters_.push_back(std::move(waiter));
        return;
      }
    }
    complete(std::move(waiter), error_code{}, changed);
  }

  void drop_sender() {
    std::vector<Waiter<ChangedSignature>> woken;
    {
      std::unique_lock lock(mutex_);
      sender_alive_ = false;
      woken.swap(waiters_);
    }
    for (auto& waiter : woken) complete(std::move(waiter), error_code{}, false);
  }

  bool sender_alive() const {
    std::shared_lock lock(mutex_);
    return sender_alive_;
  }

  void add_receiver() {
    std::unique_lock lock(mutex_);
    ++receivers_;
  }

  void drop_receiver() {
    std::unique_lock lock(mutex_);
    --receivers_;
  }

  std::size_t receiver_count() const {
    std::shared_lock lock(mutex_);
    return receivers_;
  }

  void cancel(std::uint64_t id) {
    std::vector<Waiter<ChangedSignature>> cancelled;
    {
      std::unique_lock lock(mutex_);
      for (auto it = waiters_.begin(); it != waiters_.end(); ++it) {
        if (it->id == id) {
          cancelled.push_back(std::move(*it));
          waiters_.erase(it);
          break;
        }
      }
    }
    for (auto& waiter : cancelled) complete(std::move(waiter), boost::asio::error::operation_aborted, false);
  }

 private:
  mutable std::shared_mutex mutex_;
  Value value_;
  std::uint64_t version_ = 0;
  bool sender_alive_ = true;
  std::size_t receivers_ = 0;
  std::vector<Waiter<ChangedSignature>> waiters_;
  std::uint64_t next_id_ = 0;
};

}  // namespace watch_detail

template <class T>
class WatchSender;

// A follower of the watch. Copies follow the same watch and start with the
// copied receiver's seen mark.
template <class T>
class WatchReceiver {
 public:
  using Value = std::shared_ptr<const T>;

  WatchReceiver(const WatchReceiver& other) : state_(other.state_), seen_(other.seen_) {
    if (state_) state_->add_receiver();
  }
  WatchReceiver(WatchReceiver&& other) noexcept = default;
  WatchReceiver& operator=(WatchReceiver other) noexcept {
    std::swap(state_, other.state_);
    std::swap(seen_, other.seen_);
    return *this;
  }
  ~WatchReceiver() {
    if (state_) state_->drop_receiver();
  }

  // The current value, without marking it seen.
  Value borrow() const { return state_->borrow(); }

  // The current value, marked seen: `changed` waits for a later one.
  Value borrow_and_update() {
    auto [value, version] = state_->borrow_with_version();
    seen_ = version;
    return value;
  }

  // Whether a value newer than the one last marked seen is held.
  bool has_changed() const { return state_->version() != seen_; }

  // Completes with true at once when a value newer than the one last marked
  // seen is held, otherwise once one is published; with false once the
  // sender is gone and nothing unseen is left. Marks nothing seen.
  template <class Token>
  auto async_changed(Token&& token) {
    return boost::asio::async_initiate<Token, void(boost::system::error_code, bool)>(
        [](auto handler, std::shared_ptr<watch_detail::State<T>> state, std::uint64_t seen) {
          state->start_changed(seen, std::move(handler));
        },
        token, state_, seen_);
  }

  boost::asio::awaitable<bool> changed() { co_return co_await async_changed(boost::asio::use_awaitable); }

  // Whether the sender has been dropped.
  bool is_closed() const { return !state_->sender_alive(); }

 private:
  friend class WatchSender<T>;

  WatchReceiver(std::shared_ptr<watch_detail::State<T>> state, std::uint64_t seen)
      : state_(std::move(state)), seen_(seen) {
    state_->add_receiver();
  }

  std::shared_ptr<watch_detail::State<T>> state_;
  std::uint64_t seen_;
};

// The one publisher of the watch. Dropping it closes the watch; the last
// value stays readable.
template <class T>
class WatchSender {
 public:
  using Value = std::shared_ptr<const T>;

  explicit WatchSender(Value initial) : state_(std::make_shared<watch_detail::State<T>>(std::move(initial))) {}
  WatchSender(const WatchSender&) = delete;
  WatchSender& operator=(const WatchSender&) = delete;
  WatchSender(WatchSender&& other) noexcept = default;
  WatchSender& operator=(WatchSender&& other) noexcept {
    WatchSender gone(std::move(*this));
    state_ = std::move(other.state_);
    return *this;
  }
  ~WatchSender() {
    if (state_) state_->drop_sender();
  }

  // Publishes the value and wakes every receiver, even when it equals the
  // current one. The value is held whether or not anyone receives it.
  void send(Value value) {
    state_->modify([&](Value& current) {
      current = std::move(value);
      return true;
    });
  }

  // Calls `modify(Value& current)` under the write lock; when it returns true
  // the (typically replaced) value is published and every receiver wakes, when
  // false nothing is published and nobody wakes. Returns what `modify` did.
  template <class Modify>
  bool send_if_modified(Modify&& modify) {
    return state_->modify(std::forward<Modify>(modify));
  }

  // Publishes `next` only when it differs (by `==`) from the current value,
  // compared under the write lock. Returns whether it was published.
  bool send_if_changed(T next) {
    return state_->modify([&](Value& current) {
      if (current && *current == next) return false;
      current = std::make_shared<const T>(std::move(next));
      return true;
    });
  }

  Value borrow() const { return state_->borrow(); }

  // A new receiver that counts the current value as seen.
  WatchReceiver<T> subscribe() const { return WatchReceiver<T>(state_, state_->version()); }

  // Whether every receiver has been dropped.
  bool is_closed() const { return state_->receiver_count() == 0; }

  std::size_t receiver_count() const { return state_->receiver_count(); }

 private:
  std::shared_ptr<watch_detail::State<T>> state_;
};

// A watch holding `initial`, and its first receiver, which counts `initial`
// as seen.
template <class T>
std::pair<WatchSender<T>, WatchReceiver<T>> make_watch(std::shared_ptr<const T> initial) {
  WatchSender<T> sender(std::move(initial));
  auto receiver = sender.subscribe();
  return {std::move(sender), std::move(receiver)};
}

}  // namespace tarn
