// State: the core's view of the League client, thirteen parts in a fixed
// order, published whole whenever it changes. Equality is full value
// equality: texts byte for byte, lists in order, floats by IEEE 754 (so a NaN
// anywhere makes a State unequal even to itself).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <tuple>
#include <vector>

#include "common/json_read.hpp"
#include "common/json_record_write.hpp"
#include "core/raw/phase.hpp"
#include "core/view/champ_select.hpp"
#include "core/view/chat.hpp"
#include "core/view/connection.hpp"
#include "core/view/lobby.hpp"
#include "core/view/parts.hpp"

namespace tarn::core {

// A default-made State is the empty State: disconnected, phase None, the chat
// disconnected without a room, every list empty and every optional part none.
struct State {
  Connection connection;
  Phase phase = Phase::None;
  std::vector<Queue> queues;
  std::optional<Lobby> lobby;
  std::optional<Search> search;
  std::optional<ReadyCheck> ready_check;
  std::optional<ChampSelect> champ_select;
  std::optional<Runes> runes;
  std::optional<Game> game;
  Chat chat;
  std::vector<Friend> friends;       // those not offline
  std::vector<std::int32_t> playable;  // champion ids playable in the lobby's queue, ascending
  std::vector<Invitation> invites;   // lobby invitations received

  friend bool operator==(const State&, const State&) = default;
};

}  // namespace tarn::core

namespace tarn::json {

// The phase keeps the League client's own capitalisation ("ChampSelect").
template <>
struct ValueWriter<core::Phase> {
  static void write(Writer& out, core::Phase phase) { out.string(core::phase_name(phase)); }
};

// The whole State as one object of its parts, under the parts' names.
template <>
struct Record<core::State> {
  using R = core::State;
  static constexpr std::string_view name = "State";
  static constexpr auto fields = std::tuple{
      Field{"connection", &R::connection},
      Field{"phase", &R::phase},
      Field{"queues", &R::queues},
      Field{"lobby", &R::lobby},
      Field{"search", &R::search},
      Field{"ready_check", &R::ready_check},
      Field{"champ_select", &R::champ_select},
      Field{"runes", &R::runes},
      Field{"game", &R::game},
      Field{"chat", &R::chat},
      Field{"friends", &R::friends},
      Field{"playable", &R::playable},
      Field{"invites", &R::invites},
  };
};

}  // namespace tarn::json
