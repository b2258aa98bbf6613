// The state messages of the published States, shared by every session: each
// slice's message text is written once per State, by whichever session needs
// it first, and read by the others as it stands. Sessions still decide for
// themselves which slices they send.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>

#include "core/view/state.hpp"
#include "server/protocol/state_slice.hpp"

namespace tarn::server {

using StateValue = std::shared_ptr<const core::State>;

class StateMessages {
 public:
  // `previous` is the State published before this one, as far as the cache
  // saw it (none for the first); kept so that its address stays its own.
  StateMessages(StateValue state, StateValue previous);
  StateMessages(const StateMessages&) = delete;
  StateMessages& operator=(const StateMessages&) = delete;

  const StateValue& state() const { return state_; }

  // The message text of the slice at `index`, written on first use.
  const std::string& text(std::size_t index) const;

  // The slices in which this State differs from `sent`. Against the State
  // published before this one the comparison is made once for all sessions.
  SliceSet changed_since(const core::State& sent) const;

 private:
  StateValue state_;
  StateValue previous_;
  mutable std::array<std::once_flag, kSliceCount> written_;
  mutable std::array<std::string, kSliceCount> texts_;
  mutable std::once_flag compared_;
  mutable SliceSet changed_since_previous_;
};

// The messages of the last few States sessions asked for. Shared by every
// session and guarded by itself.
class StateMessageCache {
 public:
  std::shared_ptr<const StateMessages> messages_for(const StateValue& state) const;

 private:
  // Sessions that missed a change may still ask for the State before the
  // latest for a moment; two more places keep them from displacing it.
  static constexpr std::size_t kKept = 3;

  mutable std::mutex mutex_;
  mutable std::array<std::shared_ptr<const StateMessages>, kKept> recent_;  // newest first
};

}  // namespace tarn::server
