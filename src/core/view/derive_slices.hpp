// The steps of derive_state, one per slice, over records already read from
// the store. Each value is read once per rebuild and shared by the slices
// that need it, so a value of the wrong shape is reported once.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "core/raw/raw.hpp"
#include "core/raw/raw_store.hpp"
#include "core/view/side_data.hpp"
#include "core/view/state.hpp"

namespace tarn::core {

// The League client paths the view reads.
namespace paths {
inline constexpr std::string_view kPhase = "/lol-gameflow/v1/gameflow-phase";
inline constexpr std::string_view kGameflowSession = "/lol-gameflow/v1/session";
inline constexpr std::string_view kQueues = "/lol-game-queues/v1/queues";
inline constexpr std::string_view kLobby = "/lol-lobby/v2/lobby";
inline constexpr std::string_view kReceivedInvitations = "/lol-lobby/v2/received-invitations";
inline constexpr std::string_view kSearch = "/lol-matchmaking/v1/search";
inline constexpr std::string_view kReadyCheck = "/lol-matchmaking/v1/ready-check";
inline constexpr std::string_view kChampSelect = "/lol-champ-select/v1/session";
inline constexpr std::string_view kSkinCarousel = "/lol-champ-select/v1/skin-carousel-skins";
inline constexpr std::string_view kPickable = "/lol-champ-select/v1/pickable-champion-ids";
inline constexpr std::string_view kBannable = "/lol-champ-select/v1/bannable-champion-ids";
inline constexpr std::string_view kDisabled = "/lol-champ-select/v1/disabled-champion-ids";
inline constexpr std::string_view kRunePages = "/lol-perks/v1/pages";
inline constexpr std::string_view kCurrentRunePage = "/lol-perks/v1/currentpage";
}  // namespace paths

// The client sends spell, style and rune ids as 64-bit numbers; the view
// carries them as unsigned 32-bit, with 0 for a value outside that range.
template <class Int>
std::uint32_t u32_or_zero(Int id) {
  return std::in_range<std::uint32_t>(id) ? static_cast<std::uint32_t>(id) : 0;
}

// The lobby part; reads the custom game's available bots from the store.
Lobby derive_lobby(const RawLobby& lobby, const RawStore& raw, const NameCache& names);

Member member_from_raw(const RawMember& member, std::uint64_t local_summoner_id, const NameCache& names);

// The champion-select part, from the store's session as read from `raw`
// (none when it is absent or unreadable) and the champion lists and skin
// carousel beside it; the lobby and the client's queue list only name the
// game mode.
std::optional<ChampSelect> derive_champ_select(const RawStore& raw, const std::optional<RawChampSelect>& session,
                                               const std::optional<RawLobby>& lobby,
                                               const std::optional<std::vector<RawQueue>>& queues,
                                               const NameCache& names);

// Milliseconds left in the champion-select phase, whole: 0 for a negative
// value or NaN, the largest value for 2^64 or more.
std::uint64_t whole_milliseconds(double milliseconds);

// What the player of a cell is doing, over the flattened actions.
Activity cell_activity(std::span<const RawAction> actions, std::int64_t cell_id);

// The local player's current pick or ban.
std::optional<Action> current_action(std::span<const RawAction> actions, std::int64_t local_cell, bool planning,
                                     bool has_bench);

std::vector<Queue> derive_queues(const std::optional<std::vector<RawQueue>>& queues);
std::vector<Invitation> derive_invites(const RawStore& raw, const NameCache& names);
std::optional<Search> derive_search(const RawStore& raw);
std::optional<ReadyCheck> derive_ready_check(const RawStore& raw);
std::optional<Runes> derive_runes(const RawStore& raw);
std::optional<Game> derive_game(const RawStore& raw, Phase phase, std::optional<double> game_time);

Chat derive_chat(const ChatData& chat, const std::optional<RawLobby>& lobby, const NameCache& names);
std::vector<Friend> derive_friends(const ChatData& chat);
std::optional<Friend> friend_from_raw(const RawFriend& raw_friend);

}  // namespace tarn::core
