// One named part of the State as a device receives it: the part's name and a
// copy of its value, which outlives the State it came from.
#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <variant>
#include <vector>

#include "common/json_record_write.hpp"
#include "core/view/state.hpp"

namespace tarn::server {

// The value of each slice, in the State's part order (connection first,
// invites last); the alternative's index is the slice's.
using SliceValue = std::variant<core::Connection, core::Phase, std::vector<core::Queue>, std::optional<core::Lobby>,
                                std::optional<core::Search>, std::optional<core::ReadyCheck>,
                                std::optional<core::ChampSelect>, std::optional<core::Runes>,
                                std::optional<core::Game>, core::Chat, std::vector<core::Friend>,
                                std::vector<std::int32_t>, std::vector<core::Invitation>>;

// The State's parts as its field table lists them: each slice is named after
// the part it carries and has the part's type.
inline constexpr auto& kStateParts = json::Record<core::State>::fields;
inline constexpr std::size_t kSliceCount = std::tuple_size_v<std::remove_cvref_t<decltype(kStateParts)>>;
inline constexpr std::array<std::string_view, kSliceCount> kSliceNames =
    std::apply([](const auto&... part) { return std::array<std::string_view, kSliceCount>{part.key...}; },
               kStateParts);

static_assert(std::variant_size_v<SliceValue> == kSliceCount);
static_assert([]<std::size_t... I>(std::index_sequence<I...>) {
  return (std::is_same_v<std::variant_alternative_t<I, SliceValue>,
                         std::remove_cvref_t<decltype(core::State{}.*std::get<I>(kStateParts).member)>> &&
          ...);
}(std::make_index_sequence<kSliceCount>{}));

// The slices a device is sent, one bit per slice index.
using SliceSet = std::bitset<kSliceCount>;

struct StateSlice {
  SliceValue value;

  std::string_view name() const { return kSliceNames[value.index()]; }

  friend bool operator==(const StateSlice&, const StateSlice&) = default;
};

// {"slice":…,"value":…} of the part of `state` at slice `index`, written
// straight from the State: the same text as the slice's own JSON below.
void write_state_part(json::Writer& out, const core::State& state, std::size_t index);

}  // namespace tarn::server

namespace tarn::json {

// {"slice":"phase","value":"Lobby"}: the value as the State's JSON writes it.
template <>
struct ValueWriter<server::StateSlice> {
  static void write(Writer& out, const server::StateSlice& slice);
};

}  // namespace tarn::json
