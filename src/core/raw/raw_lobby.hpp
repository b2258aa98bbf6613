// The League client's lobby as the store holds it ("/lol-lobby/v2/lobby"), and
// the bots a custom game offers ("/lol-lobby/v2/lobby/custom/available-bots").
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "common/json_read.hpp"

namespace tarn::core {

// The element of RawMember::player_slots. The spells have the same type as in RawPlayer, but their
// keys are spell1 and spell2 here and spell1Id and spell2Id there.
struct RawSlot {
  std::int32_t champion_id = 0;
  std::int32_t skin_id = 0;
  std::string position_preference;
  std::string perks;  // the client's text, kept unchanged
  std::uint64_t spell1 = 0;
  std::uint64_t spell2 = 0;

  friend bool operator==(const RawSlot&, const RawSlot&) = default;
};

// One type serves the local member, the member list and the three custom-game lists. The bot
// members are optional, and nothing here ties them to is_bot, so test each for a value before use.
struct RawMember {
  std::uint64_t summoner_id = 0;
  std::string puuid;
  std::string game_name;
  std::string tag_line;
  std::string summoner_name;
  // No value and an empty text are different here and compare unequal. game_name and the other
  // plain strings cannot make that distinction.
  std::optional<std::string> summoner_internal_name;
  bool is_leader = false;
  bool is_bot = false;
  bool ready = false;
  std::optional<std::string> first_position_preference;
  std::optional<std::string> second_position_preference;
  bool allowed_invite_others = false;
  bool allowed_change_activity = false;
  // 0 is a real value, not a mark of absence: an optional holding 0 still passes an if, so compare
  // the contents when the index itself matters.
  std::optional<std::int32_t> subteam_index;
  std::optional<std::string> bot_uuid;
  // Unlike RawSlot::champion_id, which starts at 0, this one starts with no value.
  std::optional<std::int32_t> bot_champion_id;
  std::optional<std::string> bot_difficulty;
  std::vector<RawSlot> player_slots;

  friend bool operator==(const RawMember&, const RawMember&) = default;
};

struct RawGameConfig {
  std::int32_t queue_id = 0;
  std::int32_t map_id = 0;
  std::string game_mode;
  bool is_custom = false;
  bool show_position_selector = false;
  bool show_quick_play_slot_selection = false;
  // Both limits are unsigned, so taking a larger member count away from them wraps round instead
  // of going negative: 5 less 6 gives 4294967295 in 32 bits.
  std::uint32_t max_lobby_size = 0;
  std::uint32_t max_team_size = 0;
  std::string custom_lobby_name;
  // The three lists hold members by value, not references into RawLobby::members, so changing a
  // member in one place leaves the others as they were.
  std::vector<RawMember> custom_team100;
  std::vector<RawMember> custom_team200;
  std::vector<RawMember> custom_spectators;
  std::string custom_spectator_policy;

  friend bool operator==(const RawGameConfig&, const RawGameConfig&) = default;
};

// An invitation sent from the lobby.
struct RawInvitation {
  // The receiver is held three ways, by puuid, by number and by name, and nothing here checks that
  // they agree.
  std::string to_puuid;
  std::uint64_t to_summoner_id = 0;
  std::string to_summoner_name;
  std::string state;

  friend bool operator==(const RawInvitation&, const RawInvitation&) = default;
};

// A struct of one text because each restriction is an object in the JSON, unlike scarce_positions,
// whose elements are bare strings.
struct RawRestriction {
  std::string restriction_code;

  friend bool operator==(const RawRestriction&, const RawRestriction&) = default;
};

struct RawLobby {
  bool can_start_activity = false;
  RawGameConfig game_config;
  // A separate copy, not a pointer into members: nothing here makes it equal to an element of that
  // list.
  RawMember local_member;
  // Equality depends on the order, so the same members listed differently make the lobby unequal.
  std::vector<RawMember> members;
  std::vector<RawInvitation> invitations;
  std::string multi_user_chat_id;
  std::vector<RawRestriction> restrictions;
  std::vector<std::string> scarce_positions;
  std::string party_type;

  friend bool operator==(const RawLobby&, const RawLobby&) = default;
};

// bot_difficulties lists several texts for one champion, while RawMember::bot_difficulty holds at
// most one.
struct RawBotChampion {
  bool active = false;
  std::int32_t id = 0;
  std::vector<std::string> bot_difficulties;

  friend bool operator==(const RawBotChampion&, const RawBotChampion&) = default;
};

}  // namespace tarn::core

namespace tarn::json {

template <>
struct Record<core::RawSlot> {
  using R = core::RawSlot;
  static constexpr std::string_view name = "RawSlot";
  static constexpr auto fields = std::tuple{
      Field{"championId", &R::champion_id},
      Field{"skinId", &R::skin_id},
      Field{"positionPreference", &R::position_preference},
      Field{"perks", &R::perks},
      Field{"spell1", &R::spell1},
      Field{"spell2", &R::spell2},
  };
};

// The list has an entry for each of the 18 members. When a member is added to the struct, add its
// key here too, or it will have no link to the JSON.
template <>
struct Record<core::RawMember> {
  using R = core::RawMember;
  static constexpr std::string_view name = "RawMember";
  static constexpr auto fields = std::tuple{
      Field{"summonerId", &R::summoner_id},
      Field{"puuid", &R::puuid},
      Field{"gameName", &R::game_name},
      Field{"tagLine", &R::tag_line},
      Field{"summonerName", &R::summoner_name},
      Field{"summonerInternalName", &R::summoner_internal_name},
      Field{"isLeader", &R::is_leader},
      Field{"isBot", &R::is_bot},
      Field{"ready", &R::ready},
      Field{"firstPositionPreference", &R::first_position_preference},
      Field{"secondPositionPreference", &R::second_position_preference},
      Field{"allowedInviteOthers", &R::allowed_invite_others},
      Field{"allowedChangeActivity", &R::allowed_change_activity},
      Field{"subteamIndex", &R::subteam_index},
      Field{"botUuid", &R::bot_uuid},
      Field{"botChampionId", &R::bot_champion_id},
      Field{"botDifficulty", &R::bot_difficulty},
      Field{"playerSlots", &R::player_slots},
  };
};

// The custom lists reuse Record<core::RawMember>, so a key added there also applies to
// customTeam100, customTeam200 and customSpectators.
template <>
struct Record<core::RawGameConfig> {
  using R = core::RawGameConfig;
  static constexpr std::string_view name = "RawGameConfig";
  static constexpr auto fields = std::tuple{
      Field{"queueId", &R::queue_id},
      Field{"mapId", &R::map_id},
      Field{"gameMode", &R::game_mode},
      Field{"isCustom", &R::is_custom},
      Field{"showPositionSelector", &R::show_position_selector},
      Field{"showQuickPlaySlotSelection", &R::show_quick_play_slot_selection},
      Field{"maxLobbySize", &R::max_lobby_size},
      Field{"maxTeamSize", &R::max_team_size},
      Field{"customLobbyName", &R::custom_lobby_name},
      Field{"customTeam100", &R::custom_team100},
      Field{"customTeam200", &R::custom_team200},
      Field{"customSpectators", &R::custom_spectators},
      Field{"customSpectatorPolicy", &R::custom_spectator_policy},
  };
};

template <>
struct Record<core::RawInvitation> {
  using R = core::RawInvitation;
  static constexpr std::string_view name = "RawInvitation";
  static constexpr auto fields = std::tuple{
      Field{"toPuuid", &R::to_puuid},
      Field{"toSummonerId", &R::to_summoner_id},
      Field{"toSummonerName", &R::to_summoner_name},
      Field{"state", &R::state},
  };
};

template <>
struct Record<core::RawRestriction> {
  using R = core::RawRestriction;
  static constexpr std::string_view name = "RawRestriction";
  static constexpr auto fields = std::tuple{Field{"restrictionCode", &R::restriction_code}};
};

// gameConfig, localMember, members, invitations and restrictions lead to record types whose keys
// are given above. The other entries hold plain values or a list of strings.
template <>
struct Record<core::RawLobby> {
  using R = core::RawLobby;
  static constexpr std::string_view name = "RawLobby";
  static constexpr auto fields = std::tuple{
      Field{"canStartActivity", &R::can_start_activity},
      Field{"gameConfig", &R::game_config},
      Field{"localMember", &R::local_member},
      Field{"members", &R::members},
      Field{"invitations", &R::invitations},
      Field{"multiUserChatId", &R::multi_user_chat_id},
      Field{"restrictions", &R::restrictions},
      Field{"scarcePositions", &R::scarce_positions},
      Field{"partyType", &R::party_type},
  };
};

// The id key is bare here, while other records call a champion's number championId.
template <>
struct Record<core::RawBotChampion> {
  using R = core::RawBotChampion;
  static constexpr std::string_view name = "RawBotChampion";
  static constexpr auto fields = std::tuple{
      Field{"active", &R::active},
      Field{"id", &R::id},
      Field{"botDifficulties", &R::bot_difficulties},
  };
};

}  // namespace tarn::json
