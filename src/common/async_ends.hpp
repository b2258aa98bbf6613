// The ends of the channel, the watch and the one-shot reply hold a shared
// state and tell it when they come and go, so that the other side can see
// whether anybody is left. These two holders do that bookkeeping once.
#pragma once

#include <memory>
#include <utility>

namespace tarn::async_detail {

// An end that exists once: it can be moved but not copied; destroying it
// calls `Gone` on the state.
template <class State, void (State::*Gone)()>
class UniqueEnd {
 public:
  explicit UniqueEnd(std::shared_ptr<State> state) : state_(std::move(state)) {}
  UniqueEnd(const UniqueEnd&) = delete;
  UniqueEnd& operator=(const UniqueEnd&) = delete;
  UniqueEnd(UniqueEnd&& other) noexcept = default;
  UniqueEnd& operator=(UniqueEnd&& other) noexcept {
    UniqueEnd gone(std::move(*this));
    state_ = std::move(other.state_);
    return *this;
  }
  ~UniqueEnd() {
    if (state_) (state_.get()->*Gone)();
  }

  // The state, or null for a moved-from or released end.
  const std::shared_ptr<State>& state() const { return state_; }

  // Gives up the end without telling the state it is gone.
  std::shared_ptr<State> release() { return std::move(state_); }

 private:
  std::shared_ptr<State> state_;
};

// An end that may exist many times: every copy calls `Added` on the state and
// every destruction `Gone`, so the state counts the ends alive.
template <class State, void (State::*Added)(), void (State::*Gone)()>
class SharedEnd {
 public:
  explicit SharedEnd(std::shared_ptr<State> state) : state_(std::move(state)) { (state_.get()->*Added)(); }
  SharedEnd(const SharedEnd& other) : state_(other.state_) {
    if (state_) (state_.get()->*Added)();
  }
  SharedEnd(SharedEnd&& other) noexcept = default;
  SharedEnd& operator=(SharedEnd other) noexcept {
    std::swap(state_, other.state_);
    return *this;
  }
  ~SharedEnd() {
    if (state_) (state_.get()->*Gone)();
  }

  // The state, or null for a moved-from end.
  const std::shared_ptr<State>& state() const { return state_; }

 private:
  std::shared_ptr<State> state_;
};

}  // namespace tarn::async_detail
