// A value behind a read-write lock that is only ever held by a plain
// function: `read` and `write` take a callable, so no holder can wait on I/O
// (or suspend a coroutine) while it holds the lock. Many readers or one writer.
#pragma once

#include <mutex>
#include <shared_mutex>
#include <type_traits>
#include <utility>

namespace tarn {

template <class T>
class Guarded {
 public:
  template <class... Args>
  explicit Guarded(Args&&... args) : value_(std::forward<Args>(args)...) {}

  Guarded(const Guarded&) = delete;
  Guarded& operator=(const Guarded&) = delete;

  // Runs `function(const T&)` under the read lock and returns its result;
  // copy out what is needed, never a reference into the value.
  template <class Function>
  auto read(Function&& function) const -> std::invoke_result_t<Function, const T&> {
    std::shared_lock lock(mutex_);
    return std::forward<Function>(function)(std::as_const(value_));
  }

  // Runs `function(T&)` under the write lock: readers see all or none of it.
  template <class Function>
  auto write(Function&& function) -> std::invoke_result_t<Function, T&> {
    std::unique_lock lock(mutex_);
    return std::forward<Function>(function)(value_);
  }

 private:
  mutable std::shared_mutex mutex_;
  T value_;
};

}  // namespace tarn
