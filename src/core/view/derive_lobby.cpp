// The lobby part of the view: members, the local player's quick-play slots,
// sent invitations, restrictions, scarce positions and the custom game.
#include <algorithm>
#include <string_view>
#include <unordered_set>

#include "core/raw/tracked_paths.hpp"
#include "core/view/derive_slices.hpp"

namespace tarn::core {
namespace {

// Turns one raw lobby record into the view's Lobby. derive_lobby is the entry point: it reads the
// bot list from the store, takes the local player's summoner id from the lobby's own local member,
// and hands that id and the name cache down to the helpers. Lobby members, custom teams and
// spectators all pass through member_from_raw, so they follow the same rules for names, positions
// and bots. The helpers keep no state between calls, and missing or unknown values become a
// default, are dropped or become none instead of raising an error here.
std::optional<Bot> bot_of(const RawMember& member) {
  if (!member.is_bot) return std::nullopt;
  return Bot{
      .uuid = member.bot_uuid.value_or(""),
      .internal_name = member.summoner_internal_name.value_or(""),
      .champion_id = member.bot_champion_id.value_or(0),
      .difficulty = member.bot_difficulty.value_or(""),
  };
}

// The range test comes before the cast because a plain cast would wrap: 257 would become subteam
// 1. With it, 3 stays 3, while -1, 256 and a missing index all give 0, so 0 does not tell a real
// index 0 from an absent one.
std::uint8_t subteam_of(const std::optional<std::int32_t>& index) {
  return index && std::in_range<std::uint8_t>(*index) ? static_cast<std::uint8_t>(*index) : 0;
}

std::vector<Member> members_from_raw(const std::vector<RawMember>& members, std::uint64_t local_summoner_id,
                                     const NameCache& names) {
  std::vector<Member> list;
  list.reserve(members.size());
  for (const RawMember& member : members) list.push_back(member_from_raw(member, local_summoner_id, names));
  return list;
}

// Champions the custom game can add as bots: active, a real id and at least
// one difficulty.
std::vector<BotChampion> offered_bots(std::vector<RawBotChampion> bots) {
  std::vector<BotChampion> offered;
  for (RawBotChampion& bot : bots) {
    if (!bot.active || bot.id <= 0 || bot.bot_difficulties.empty()) continue;
    // The list was taken by value, so its difficulties can be moved out without touching a
    // caller's copy. The move has to follow the emptiness test above.
    offered.push_back(BotChampion{.champion_id = bot.id, .difficulties = std::move(bot.bot_difficulties)});
  }
  return offered;
}

CustomLobby custom_lobby(const RawGameConfig& config, std::vector<RawBotChampion> bots,
                         std::uint64_t local_summoner_id, const NameCache& names) {
  // The raw sides 100 and 200 become team one and team two. The team size comes from the
  // configuration's team limit, not from the lobby limit that fills Lobby::max_size.
  return CustomLobby{
      .name = config.custom_lobby_name,
      .team_one = members_from_raw(config.custom_team100, local_summoner_id, names),
      .team_two = members_from_raw(config.custom_team200, local_summoner_id, names),
      .spectators = members_from_raw(config.custom_spectators, local_summoner_id, names),
      .spectator_policy = config.custom_spectator_policy,
      .team_size = config.max_team_size,
      .bots = offered_bots(std::move(bots)),
  };
}

// Matches the client's text exactly, including case. Text not listed here, the empty string
// included, counts as Pending, so a state the client adds later would show as an open invitation.
SentInviteState sent_invite_state(std::string_view state) {
  if (state == "Accepted" || state == "Joined") return SentInviteState::Accepted;
  if (state == "Declined" || state == "Kicked" || state == "Error") return SentInviteState::Declined;
  return SentInviteState::Pending;
}

// Invitations still open to players outside the lobby; one whose invitee has
// joined is no longer the lobby's business.
std::vector<SentInvite> sent_invites(const RawLobby& lobby, const NameCache& names) {
  // The set holds views into the members' puuid strings, not copies. That works because the lobby
  // is const here and outlives the set.
  std::unordered_set<std::string_view> member_puuids;
  for (const RawMember& member : lobby.members) member_puuids.insert(member.puuid);
  std::vector<SentInvite> invites;
  for (const RawInvitation& invitation : lobby.invitations) {
    // An invitation without a puuid cannot be matched to a member, so it is dropped. Testing for
    // that first also means that a member with an empty puuid has no effect on the result.
    if (invitation.to_puuid.empty() || member_puuids.contains(invitation.to_puuid)) continue;
    // The game name and tag line are passed empty, so the name is the invitation's summoner name
    // if it has one, then the cached name for the id, then "". Declined invitations stay in the
    // list with their state.
    invites.push_back(SentInvite{
        .puuid = invitation.to_puuid,
        .summoner_id = invitation.to_summoner_id,
        .name = display_name("", "", invitation.to_summoner_name, invitation.to_summoner_id, names).value_or(""),
        .state = sent_invite_state(invitation.state),
    });
  }
  return invites;
}

// Gives one entry per raw slot in the same order, so an index means the same slot in both lists. A
// spell id that does not fit 32 unsigned bits becomes 0, and the slot is still kept.
std::vector<MySlot> my_slots(const std::vector<RawSlot>& slots) {
  std::vector<MySlot> list;
  list.reserve(slots.size());
  for (const RawSlot& slot : slots) {
    list.push_back(MySlot{
        .champion_id = slot.champion_id,
        .skin_id = slot.skin_id,
        .position = position_from_client(slot.position_preference),
        .spell1 = u32_or_zero(slot.spell1),
        .spell2 = u32_or_zero(slot.spell2),
        .perks = slot.perks,
    });
  }
  return list;
}

// Codes in the client's order, empty ones dropped and a run of one code
// shown once.
std::vector<std::string> restriction_codes(const std::vector<RawRestriction>& restrictions) {
  std::vector<std::string> codes;
  for (const RawRestriction& restriction : restrictions) {
    if (restriction.restriction_code.empty()) continue;
    // Compares with the last code kept, not with all of them: A, A, B, A gives A, B, A. Empty
    // codes were skipped before this test, so A, "", A gives a single A.
    if (!codes.empty() && codes.back() == restriction.restriction_code) continue;
    codes.push_back(restriction.restriction_code);
  }
  return codes;
}

std::vector<Position> scarce_positions(const std::vector<std::string>& texts) {
  std::vector<Position> positions;
  for (const std::string& text : texts) {
    const Position position = position_from_client(text);
    // Text that maps to Unselected names no position to show, so it is left out. Repeated
    // positions are kept.
    if (position != Position::Unselected) positions.push_back(position);
  }
  return positions;
}

PartyType party_type(std::string_view text) {
  if (text == "open") return PartyType::Open;
  if (text == "closed") return PartyType::Closed;
  return PartyType::Unknown;
}

}  // namespace

Member member_from_raw(const RawMember& member, std::uint64_t local_summoner_id, const NameCache& names) {
  // A local id of 0 marks nobody as local; without that test, members whose own id is 0 would
  // match it. Bots are excluded even when their id equals the local one. A missing position
  // preference is treated like empty text.
  return Member{
      .summoner_id = member.summoner_id,
      .puuid = member.puuid,
      .name = display_name(member.game_name, member.tag_line, member.summoner_name, member.summoner_id, names)
                  .value_or(""),
      .is_local = local_summoner_id != 0 && !member.is_bot && member.summoner_id == local_summoner_id,
      .is_leader = member.is_leader,
      .is_bot = member.is_bot,
      .ready = member.ready,
      .first_position = position_from_client(member.first_position_preference.value_or("")),
      .second_position = position_from_client(member.second_position_preference.value_or("")),
      .can_invite = member.allowed_invite_others,
      .subteam = subteam_of(member.subteam_index),
      .bot = bot_of(member),
  };
}

Lobby derive_lobby(const RawLobby& lobby, const RawStore& raw, const NameCache& names) {
  // Read for every lobby, custom or not, so that a bad value is always reported.
  auto bots = raw.get<std::vector<RawBotChampion>>(kAvailableBotsPath).value_or(std::vector<RawBotChampion>{});
  const RawGameConfig& config = lobby.game_config;
  const RawMember& local = lobby.local_member;
  std::optional<CustomLobby> custom;
  // The bots are moved away here and not read afterwards. For a lobby that is not custom they are
  // discarded and `custom` stays none.
  if (config.is_custom) custom = custom_lobby(config, std::move(bots), local.summoner_id, names);

  // Designated initialisers must follow the declaration order of Lobby, so a new field needs the
  // same place in both. The rights to invite and to change the queue, the leader flag and the
  // slots come from the local member, not from the member list.
  return Lobby{
      .queue_id = config.queue_id,
      .map_id = config.map_id,
      .game_mode = config.game_mode,
      .is_custom = config.is_custom,
      .show_positions = config.show_position_selector,
      .can_start = lobby.can_start_activity,
      .max_size = config.max_lobby_size,
      .members = members_from_raw(lobby.members, local.summoner_id, names),
      .quick_play = config.show_quick_play_slot_selection,
      .my_slots = my_slots(local.player_slots),
      .invitations = sent_invites(lobby, names),
      .can_invite = local.allowed_invite_others,
      .restrictions = restriction_codes(lobby.restrictions),
      .scarce_positions = scarce_positions(lobby.scarce_positions),
      .party_type = party_type(lobby.party_type),
      .is_leader = local.is_leader,
      .can_change_queue = local.allowed_change_activity,
      .custom = std::move(custom),
  };
}

}  // namespace tarn::core
