// The lobby as the view shows it: members, the local player's quick-play
// slots, sent invitations and the custom game part, with their JSON forms.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "common/json_read.hpp"
#include "common/json_record_write.hpp"
#include "core/view/position.hpp"

namespace tarn::core {

// Holds the lobby part of the view as plain values, with no reference back to the raw records it
// was derived from. Lobby is the root and owns its members, slots, invitations and, for a custom
// game, the CustomLobby. The defaulted comparisons go through the contained values, so two lobbies
// are equal just when everything in them is. The second half ties each struct member to a JSON key
// and each enumerator to a text, and has to be kept in step with the types above it.
enum class PartyType : std::uint8_t { Open, Closed, Unknown };

// Coarser than the client's own states: Accepted also covers "Joined", Declined also covers
// "Kicked" and "Error", and other text ends as Pending.
enum class SentInviteState : std::uint8_t { Pending, Accepted, Declined };

// Filled by bot_of for members marked as bots. Details the client leaves out become "" or 0, so a
// Bot can be present with an empty uuid.
struct Bot {
  std::string uuid;
  std::string internal_name;
  std::int32_t champion_id = 0;
  std::string difficulty;

  friend bool operator==(const Bot&, const Bot&) = default;
};

// Used for players and bots alike, in the lobby list as well as in the custom teams and
// spectators.
struct Member {
  std::uint64_t summoner_id = 0;
  std::string puuid;
  std::string name;  // "" when no name is known
  // False for everybody when the local summoner id is 0, and false for bots.
  bool is_local = false;
  bool is_leader = false;
  bool is_bot = false;
  bool ready = false;
  // Unselected also stands for a preference the client did not send.
  Position first_position = Position::Unselected;
  Position second_position = Position::Unselected;
  bool can_invite = false;
  // 0 also stands for an index that is missing or outside 0 to 255.
  std::uint8_t subteam = 0;
  std::optional<Bot> bot;  // none for a player

  friend bool operator==(const Member&, const Member&) = default;
};

// offered_bots fills this with a positive champion id and at least one difficulty, so a choice of
// difficulty always has an entry there.
struct BotChampion {
  std::int32_t champion_id = 0;
  std::vector<std::string> difficulties;

  friend bool operator==(const BotChampion&, const BotChampion&) = default;
};

struct CustomLobby {
  std::string name;
  // Team one is the client's side 100 and team two its side 200.
  std::vector<Member> team_one;
  std::vector<Member> team_two;
  std::vector<Member> spectators;
  // The client's text, passed on without being mapped to an enum.
  std::string spectator_policy;
  // The limit for a team; the limit for the lobby as a whole is Lobby::max_size.
  std::uint32_t team_size = 0;
  std::vector<BotChampion> bots;

  friend bool operator==(const CustomLobby&, const CustomLobby&) = default;
};

// One of the local player's quick-play slots.
struct MySlot {
  std::int32_t champion_id = 0;
  std::int32_t skin_id = 0;
  Position position = Position::Unselected;
  // 0 for a spell id that does not fit 32 unsigned bits, here and in the second spell.
  std::uint32_t spell1 = 0;
  std::uint32_t spell2 = 0;
  std::string perks;  // the client's rune text, unchanged

  friend bool operator==(const MySlot&, const MySlot&) = default;
};

// An invitation sent from the lobby.
struct SentInvite {
  std::string puuid;
  std::uint64_t summoner_id = 0;
  std::string name;  // "" when no name is known
  // Invitations whose invitee is already a member are left out of the list, yet Accepted can still
  // appear for one who has accepted and is not among the members.
  SentInviteState state = SentInviteState::Pending;

  friend bool operator==(const SentInvite&, const SentInvite&) = default;
};

// Lists compare element by element in order, so the same members in another order make a different
// Lobby.
struct Lobby {
  std::int32_t queue_id = 0;
  std::int32_t map_id = 0;
  std::string game_mode;
  bool is_custom = false;
  bool show_positions = false;
  bool can_start = false;
  std::uint32_t max_size = 0;
  std::vector<Member> members;  // in the client's order
  bool quick_play = false;
  // Filled from the local member whether or not quick_play is set, so test that flag before
  // showing the slots.
  std::vector<MySlot> my_slots;
  std::vector<SentInvite> invitations;
  // This, is_leader and can_change_queue describe the local player, not the lobby.
  bool can_invite = false;
  // Restriction codes without empty entries or immediate repeats; a code can still occur again
  // later in the list.
  std::vector<std::string> restrictions;
  std::vector<Position> scarce_positions;
  PartyType party_type = PartyType::Unknown;
  bool is_leader = false;
  bool can_change_queue = false;
  std::optional<CustomLobby> custom;  // none unless a custom game

  friend bool operator==(const Lobby&, const Lobby&) = default;
};

}  // namespace tarn::core

namespace tarn::json {

template <>
struct EnumNames<core::PartyType> {
  // The texts stand in the order of the enumerators, so adding or moving an enumerator needs the
  // same change here.
  static constexpr std::array<std::string_view, 3> names{"open", "closed", "unknown"};
};

template <>
struct EnumNames<core::SentInviteState> {
  static constexpr std::array<std::string_view, 3> names{"pending", "accepted", "declined"};
};

template <>
struct Record<core::Bot> {
  using R = core::Bot;
  static constexpr std::string_view name = "Bot";
  // The key is a separate string, so renaming a struct member leaves the JSON unchanged, while
  // editing the string changes it for every reader.
  static constexpr auto fields = std::tuple{
      Field{"uuid", &R::uuid},
      Field{"internal_name", &R::internal_name},
      Field{"champion_id", &R::champion_id},
      Field{"difficulty", &R::difficulty},
  };
};

template <>
struct Record<core::Member> {
  using R = core::Member;
  static constexpr std::string_view name = "Member";
  // A member added to the struct still compiles when it is missing from this list; it then takes
  // part in comparisons but has no JSON key.
  static constexpr auto fields = std::tuple{
      Field{"summoner_id", &R::summoner_id},
      Field{"puuid", &R::puuid},
      Field{"name", &R::name},
      Field{"is_local", &R::is_local},
      Field{"is_leader", &R::is_leader},
      Field{"is_bot", &R::is_bot},
      Field{"ready", &R::ready},
      Field{"first_position", &R::first_position},
      Field{"second_position", &R::second_position},
      Field{"can_invite", &R::can_invite},
      Field{"subteam", &R::subteam},
      Field{"bot", &R::bot},
  };
};

template <>
struct Record<core::BotChampion> {
  using R = core::BotChampion;
  static constexpr std::string_view name = "BotChampion";
  static constexpr auto fields = std::tuple{
      Field{"champion_id", &R::champion_id},
      Field{"difficulties", &R::difficulties},
  };
};

template <>
struct Record<core::CustomLobby> {
  using R = core::CustomLobby;
  static constexpr std::string_view name = "CustomLobby";
  static constexpr auto fields = std::tuple{
      Field{"name", &R::name},
      Field{"team_one", &R::team_one},
      Field{"team_two", &R::team_two},
      Field{"spectators", &R::spectators},
      Field{"spectator_policy", &R::spectator_policy},
      Field{"team_size", &R::team_size},
      Field{"bots", &R::bots},
  };
};

template <>
struct Record<core::MySlot> {
  using R = core::MySlot;
  static constexpr std::string_view name = "MySlot";
  static constexpr auto fields = std::tuple{
      Field{"champion_id", &R::champion_id},
      Field{"skin_id", &R::skin_id},
      Field{"position", &R::position},
      Field{"spell1", &R::spell1},
      Field{"spell2", &R::spell2},
      Field{"perks", &R::perks},
  };
};

template <>
struct Record<core::SentInvite> {
  using R = core::SentInvite;
  static constexpr std::string_view name = "SentInvite";
  static constexpr auto fields = std::tuple{
      Field{"puuid", &R::puuid},
      Field{"summoner_id", &R::summoner_id},
      Field{"name", &R::name},
      Field{"state", &R::state},
  };
};

template <>
struct Record<core::Lobby> {
  using R = core::Lobby;
  static constexpr std::string_view name = "Lobby";
  // Nested types are described by their own specialisations above. Those must be declared before
  // anything instantiates them, so a new nested type belongs above this record.
  static constexpr auto fields = std::tuple{
      Field{"queue_id", &R::queue_id},
      Field{"map_id", &R::map_id},
      Field{"game_mode", &R::game_mode},
      Field{"is_custom", &R::is_custom},
      Field{"show_positions", &R::show_positions},
      Field{"can_start", &R::can_start},
      Field{"max_size", &R::max_size},
      Field{"members", &R::members},
      Field{"quick_play", &R::quick_play},
      Field{"my_slots", &R::my_slots},
      Field{"invitations", &R::invitations},
      Field{"can_invite", &R::can_invite},
      Field{"restrictions", &R::restrictions},
      Field{"scarce_positions", &R::scarce_positions},
      Field{"party_type", &R::party_type},
      Field{"is_leader", &R::is_leader},
      Field{"can_change_queue", &R::can_change_queue},
      Field{"custom", &R::custom},
  };
};

}  // namespace tarn::json
