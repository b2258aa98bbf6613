// What a device is sent of the State: every slice when its session starts,
// and afterwards only the slices that differ from what it was sent last.
#pragma once

#include <vector>

#include "core/view/state.hpp"
#include "server/protocol/state_slice.hpp"

namespace tarn::server {

// All slices of `state` in slice order, each a copy of its part.
std::vector<StateSlice> full_state(const core::State& state);

// The slices whose part of `latest` differs from the same part of `sent`, in
// slice order, each a copy of the whole part of `latest`; empty when nothing
// differs. Parts are compared before anything is copied.
std::vector<StateSlice> diff_state(const core::State& latest, const core::State& sent);

// The indices of the same slices, without copying anything.
SliceSet changed_slices(const core::State& latest, const core::State& sent);

}  // namespace tarn::server
