// A first-in, first-out queue that holds no memory while it is empty and
// little after a burst: a vector read from a moving front, given back whole
// once a burst has drained. A std::deque takes over half a kilobyte the
// moment it is made, which for the channels of many idle connections adds up
// to more than the connections' sockets.
#pragma once

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

namespace tarn {

template <class T>
class Fifo {
 public:
  bool empty() const { return front_ == items_.size(); }
  std::size_t size() const { return items_.size() - front_; }

  // The item `index` places behind the front (0: the front).
  T& operator[](std::size_t index) { return *items_[front_ + index]; }
  T& front() { return (*this)[0]; }

  void push_back(T value) { items_.emplace_back(std::move(value)); }

  void pop_front() {
    items_[front_].reset();
    ++front_;
    if (empty()) {
      drained();
    } else if (front_ >= kCompactAfter && 2 * front_ >= items_.size()) {
      // A queue that never drains: the taken front goes, so that it cannot
      // grow for ever. Moving the rest down is paid by the pops before.
      items_.erase(items_.begin(), items_.begin() + static_cast<std::ptrdiff_t>(front_));
      front_ = 0;
    }
  }

  // Removes the item `index` places behind the front; later ones move up.
  void erase(std::size_t index) {
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(front_ + index));
    if (empty()) drained();
  }

  void swap(Fifo& other) noexcept {
    items_.swap(other.items_);
    std::swap(front_, other.front_);
  }

 private:
  // A queue this long in its usual run keeps its room for the next one.
  static constexpr std::size_t kKeptRoom = 2;
  static constexpr std::size_t kCompactAfter = 16;

  void drained() {
    front_ = 0;
    if (items_.capacity() > kKeptRoom) {
      std::vector<std::optional<T>>().swap(items_);
    } else {
      items_.clear();
    }
  }

  std::vector<std::optional<T>> items_;
  std::size_t front_ = 0;  // the items before it have been taken
};

}  // namespace tarn
