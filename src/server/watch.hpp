// A minimal thread-safe watch: one latest value, replaced by every
// publication; receivers read it and can wait for a newer one. Small on
// purpose so that the general async watch can replace it without changes to
// its users beyond these few calls.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>

namespace tarn::server {

namespace watch_detail {

template <class T>
struct Shared {
  explicit Shared(T initial) : value(std::move(initial)) {}
  std::mutex mutex;
  std::condition_variable changed;
  T value;
  std::uint64_t version = 0;
};

}  // namespace watch_detail

template <class T>
class WatchReceiver {
 public:
  // The current value, marked seen.
  T borrow_and_update() {
    std::lock_guard lock(shared_->mutex);
    seen_ = shared_->version;
    return shared_->value;
  }

  // Whether a value newer than the last one marked seen was published.
  bool has_changed() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->version != seen_;
  }

  // Waits up to `timeout` for a value newer than the last seen; false when
  // none came.
  bool wait_changed_for(std::chrono::steady_clock::duration timeout) {
    std::unique_lock lock(shared_->mutex);
    return shared_->changed.wait_for(lock, timeout, [&] { return shared_->version != seen_; });
  }

 private:
  template <class>
  friend class WatchSender;
  WatchReceiver(std::shared_ptr<watch_detail::Shared<T>> shared, std::uint64_t seen)
      : shared_(std::move(shared)), seen_(seen) {}

  std::shared_ptr<watch_detail::Shared<T>> shared_;
  std::uint64_t seen_;
};

template <class T>
class WatchSender {
 public:
  explicit WatchSender(T initial) : shared_(std::make_shared<watch_detail::Shared<T>>(std::move(initial))) {}

  // Replaces the value and wakes every receiver, changed or not.
  void send(T value) {
    {
      std::lock_guard lock(shared_->mutex);
      shared_->value = std::move(value);
      ++shared_->version;
    }
    shared_->changed.notify_all();
  }

  // A receiver that sees the current value as not yet seen.
  WatchReceiver<T> subscribe() const {
    std::lock_guard lock(shared_->mutex);
    return WatchReceiver<T>(shared_, shared_->version - 1);
  }

 private:
  std::shared_ptr<watch_detail::Shared<T>> shared_;
};

}  // namespace tarn::server
