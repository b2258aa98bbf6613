/*
 * Gives sessions one shared set of slice messages per State: the cache finds or creates the entry
 * under its lock, while serializing and comparing run later, on first use, outside that lock.
 */
#include "server/session/state_messages.hpp"

#include <algorithm>
#include <utility>

#include "server/protocol/server_msg.hpp"
#include "server/protocol/state_diff.hpp"

namespace tarn::server {

StateMessages::StateMessages(StateValue state, StateValue previous)
    : state_(std::move(state)), previous_(std::move(previous)) {}

const std::string& StateMessages::text(std::size_t index) const {
  // Concurrent callers for one slice wait here for the first; if writing throws, the flag stays
  // unset and the next caller tries again.
  std::call_once(written_.at(index), [&] { texts_[index] = serialize_state_msg(*state_, index); });
  return texts_[index];
}

SliceSet StateMessages::changed_since(const core::State& sent) const {
  if (!previous_ || &sent != previous_.get()) return changed_slices(*state_, sent);
  std::call_once(compared_, [&] { changed_since_previous_ = changed_slices(*state_, *previous_); });
  return changed_since_previous_;
}

std::shared_ptr<const StateMessages> StateMessageCache::messages_for(const StateValue& state) const {
  std::lock_guard lock(mutex_);
  const auto found = std::ranges::find_if(
      recent_, [&](const std::shared_ptr<const StateMessages>& kept) { return kept && kept->state() == state; });
  if (found != recent_.end()) return *found;
  // Copied before the shift, which moves the front entry away. With A, B, C kept, a new D leaves
  // D, A, B; sessions still holding C keep it alive.
  StateValue previous = recent_.front() ? recent_.front()->state() : nullptr;
  std::shift_right(recent_.begin(), recent_.end(), 1);
  recent_.front() = std::make_shared<const StateMessages>(state, std::move(previous));
  return recent_.front();
}

}  // namespace tarn::server
