// Both lists come from one walk over the State's parts; the diff skips each
// part that equals the one sent (the equality the core publishes by: floats
// as numbers, lists in order, nothing left out).
#include "server/protocol/state_diff.hpp"

#include <utility>

namespace tarn::server {
namespace {

template <std::size_t... I>
void append_slices(std::vector<StateSlice>& slices, const core::State& latest, const core::State* sent,
                   std::index_sequence<I...>) {
  const auto append = [&]<std::size_t Index>(std::integral_constant<std::size_t, Index>) {
    constexpr auto member = std::get<Index>(kStateParts).member;
    if (sent != nullptr && latest.*member == sent->*member) return;
    slices.push_back(StateSlice{SliceValue(std::in_place_index<Index>, latest.*member)});
  };
  (append(std::integral_constant<std::size_t, I>{}), ...);
}

template <std::size_t... I>
SliceSet changed_parts(const core::State& latest, const core::State& sent, std::index_sequence<I...>) {
  SliceSet changed;
  ((changed[I] = !(latest.*std::get<I>(kStateParts).member == sent.*std::get<I>(kStateParts).member)), ...);
  return changed;
}

}  // namespace

std::vector<StateSlice> full_state(const core::State& state) {
  std::vector<StateSlice> slices;
  slices.reserve(kSliceCount);
  append_slices(slices, state, nullptr, std::make_index_sequence<kSliceCount>{});
  return slices;
}

std::vector<StateSlice> diff_state(const core::State& latest, const core::State& sent) {
  std::vector<StateSlice> slices;
  append_slices(slices, latest, &sent, std::make_index_sequence<kSliceCount>{});
  return slices;
}

SliceSet changed_slices(const core::State& latest, const core::State& sent) {
  return changed_parts(latest, sent, std::make_index_sequence<kSliceCount>{});
}

}  // namespace tarn::server
