// The device command: what a paired device asks the desktop to do, one of 34
// variants. Each variant is a struct of its fields in their wire order; the
// ten without fields are empty structs.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "core/commands/command_types.hpp"

namespace tarn::core::commands {

// The first alternative of Command, so a default-constructed Command holds a CreateLobby with
// queue_id 0.
struct CreateLobby {
  std::int32_t queue_id = 0;
  // Compares field by field. The comparison of two Commands looks at the variant index first and
  // comes here only when both hold this type.
  friend bool operator==(const CreateLobby&, const CreateLobby&) = default;
};

// The fields are taken as sent and tested when the command runs, against the queues in the State.
struct CreateCustomLobby {
  // Must be the id of a queue in the category "Custom". An id that exists only in another category
  // is refused as unknown.
  std::int32_t preset_id = 0;
  // Trimmed when the request is built. A name that is empty after trimming becomes "Custom game".
  std::string name;
  std::string password;
  // Valid from 1 to the chosen queue's players_per_team, with that upper limit raised to 1 if the
  // queue gives 0.
  std::uint32_t team_size = 0;
  // One of "AllAllowed", "LobbyAllowed", "FriendsAllowed" or "NotAllowed", spelled exactly so.
  std::string spectator_policy;
  friend bool operator==(const CreateCustomLobby&, const CreateCustomLobby&) = default;
};

struct LeaveLobby {
  // Two values without fields are equal by definition. The operator is still needed, because
  // comparing Commands requires it of each alternative.
  friend bool operator==(const LeaveLobby&, const LeaveLobby&) = default;
};

// Both choices travel together, so one command replaces the pair rather than a single position.
struct SetPositions {
  Position first = Position::Unselected;
  Position second = Position::Unselected;
  friend bool operator==(const SetPositions&, const SetPositions&) = default;
};

struct SetPartyType {
  bool open = false;
  friend bool operator==(const SetPartyType&, const SetPartyType&) = default;
};

// Carries the wanted state and not a toggle, so sending the same command twice asks for the same
// result.
struct SetMemberCanInvite {
  std::uint64_t summoner_id = 0;
  bool allowed = false;
  friend bool operator==(const SetMemberCanInvite&, const SetMemberCanInvite&) = default;
};

// Has the same single field as Promote. The two stay apart by type, so a Kick and a Promote with
// equal ids are different Commands.
struct Kick {
  std::uint64_t summoner_id = 0;
  friend bool operator==(const Kick&, const Kick&) = default;
};

struct Promote {
  std::uint64_t summoner_id = 0;
  friend bool operator==(const Promote&, const Promote&) = default;
};

// Holds the id as text, which is how require_open_invitation compares it with the received
// invitations.
struct AcceptInvite {
  std::string invitation_id;
  friend bool operator==(const AcceptInvite&, const AcceptInvite&) = default;
};

struct DeclineInvite {
  std::string invitation_id;
  friend bool operator==(const DeclineInvite&, const DeclineInvite&) = default;
};

// Depends on the custom lobby in the State: the champion must be listed there as a bot, and the
// difficulty must be listed for that champion.
struct AddBot {
  std::int32_t champion_id = 0;
  std::string difficulty;
  // Team 1 or 2, not the client's "100" or "200". A value such as 3 fits the type and can be read,
  // but is refused when the command runs.
  std::uint8_t team = 0;
  friend bool operator==(const AddBot&, const AddBot&) = default;
};

// Names the bot by uuid alone. Its team and internal name are looked up in the State when the
// request path is built.
struct RemoveBot {
  std::string uuid;
  friend bool operator==(const RemoveBot&, const RemoveBot&) = default;
};

struct StartCustomGame {
  friend bool operator==(const StartCustomGame&, const StartCustomGame&) = default;
};

// Addresses a player by puuid, where InviteByRiotId uses the two-part name.
struct Invite {
  std::string puuid;
  friend bool operator==(const Invite&, const Invite&) = default;
};

struct InviteByRiotId {
  std::string game_name;
  std::string tag_line;
  friend bool operator==(const InviteByRiotId&, const InviteByRiotId&) = default;
};

struct SetSlotPosition {
  // Eight bits wide, so a slot of 256 or -1 already fails while the command is being read.
  std::uint8_t slot = 0;
  Position position = Position::Unselected;
  friend bool operator==(const SetSlotPosition&, const SetSlotPosition&) = default;
};

struct SetSlotChampion {
  std::uint8_t slot = 0;
  std::int32_t champion_id = 0;
  friend bool operator==(const SetSlotChampion&, const SetSlotChampion&) = default;
};

// The two spells have the same type, so exchanging them by mistake in code or in the field table
// would still compile.
struct SetSlotSpells {
  std::uint8_t slot = 0;
  std::uint32_t spell1 = 0;
  std::uint32_t spell2 = 0;
  friend bool operator==(const SetSlotSpells&, const SetSlotSpells&) = default;
};

struct SendChat {
  std::string body;
  friend bool operator==(const SendChat&, const SendChat&) = default;
};

struct StartQueue {
  friend bool operator==(const StartQueue&, const StartQueue&) = default;
};

struct CancelQueue {
  friend bool operator==(const CancelQueue&, const CancelQueue&) = default;
};

struct AcceptReadyCheck {
  friend bool operator==(const AcceptReadyCheck&, const AcceptReadyCheck&) = default;
};

struct DeclineReadyCheck {
  friend bool operator==(const DeclineReadyCheck&, const DeclineReadyCheck&) = default;
};

// Has the same field as BenchSwap, so only the variant's type tells which of the two was asked
// for.
struct SelectChampion {
  std::int32_t champion_id = 0;
  friend bool operator==(const SelectChampion&, const SelectChampion&) = default;
};

struct LockIn {
  friend bool operator==(const LockIn&, const LockIn&) = default;
};

// Unlike SetSlotSpells it carries no slot.
struct SetSpells {
  std::uint32_t spell1 = 0;
  std::uint32_t spell2 = 0;
  friend bool operator==(const SetSpells&, const SetSpells&) = default;
};

struct SetSkin {
  std::int32_t skin_id = 0;
  friend bool operator==(const SetSkin&, const SetSkin&) = default;
};

// One variant covers the twelve combinations of three kinds and four actions, so a handler has to
// look at both enumerations.
struct Swap {
  SwapKind kind = SwapKind::Trade;
  // Signed 64 bits, unlike the unsigned summoner ids, so a negative number can be read here.
  std::int64_t id = 0;
  SwapAction action = SwapAction::Request;
  friend bool operator==(const Swap&, const Swap&) = default;
};

struct BenchSwap {
  std::int32_t champion_id = 0;
  friend bool operator==(const BenchSwap&, const BenchSwap&) = default;
};

struct Reroll {
  friend bool operator==(const Reroll&, const Reroll&) = default;
};

// Refers to a page by id only, while SaveRunePage carries the whole page.
struct SelectRunePage {
  std::int64_t page_id = 0;
  friend bool operator==(const SelectRunePage&, const SelectRunePage&) = default;
};

// The page is nested under its own key, so its "id" and "name" do not mix with the entries of the
// command itself.
struct SaveRunePage {
  RunePage page;
  friend bool operator==(const SaveRunePage&, const SaveRunePage&) = default;
};

struct ReconnectToGame {
  friend bool operator==(const ReconnectToGame&, const ReconnectToGame&) = default;
};

struct PlayAgain {
  friend bool operator==(const PlayAgain&, const PlayAgain&) = default;
};

}  // namespace tarn::core::commands

namespace tarn::core {

// The variants in wire order: a variant's index is its place here.
using Command = std::variant<
    commands::CreateLobby,
    commands::CreateCustomLobby,
    commands::LeaveLobby,
    commands::SetPositions,
    commands::SetPartyType,
    commands::SetMemberCanInvite,
    commands::Kick,
    commands::Promote,
    commands::AcceptInvite,
    commands::DeclineInvite,
    commands::AddBot,
    commands::RemoveBot,
    commands::StartCustomGame,
    commands::Invite,
    commands::InviteByRiotId,
    commands::SetSlotPosition,
    commands::SetSlotChampion,
    commands::SetSlotSpells,
    commands::SendChat,
    commands::StartQueue,
    commands::CancelQueue,
    commands::AcceptReadyCheck,
    commands::DeclineReadyCheck,
    commands::SelectChampion,
    commands::LockIn,
    commands::SetSpells,
    commands::SetSkin,
    commands::Swap,
    commands::BenchSwap,
    commands::Reroll,
    commands::SelectRunePage,
    commands::SaveRunePage,
    commands::ReconnectToGame,
    commands::PlayAgain>;

// The wire name of each variant, by index.
inline constexpr std::array<std::string_view, 34> kCommandNames = {
    "create_lobby",
    "create_custom_lobby",
    "leave_lobby",
    "set_positions",
    "set_party_type",
    "set_member_can_invite",
    "kick",
    "promote",
    "accept_invite",
    "decline_invite",
    "add_bot",
    "remove_bot",
    "start_custom_game",
    "invite",
    "invite_by_riot_id",
    "set_slot_position",
    "set_slot_champion",
    "set_slot_spells",
    "send_chat",
    "start_queue",
    "cancel_queue",
    "accept_ready_check",
    "decline_ready_check",
    "select_champion",
    "lock_in",
    "set_spells",
    "set_skin",
    "swap",
    "bench_swap",
    "reroll",
    "select_rune_page",
    "save_rune_page",
    "reconnect_to_game",
    "play_again",
};

// Checks the count only. Two names exchanged in the table would still compile and make "kick" read
// as another variant, so a new variant must go to the same place in both lists.
static_assert(std::variant_size_v<Command> == kCommandNames.size());

// The wire name of the command's variant ("kick").
inline std::string_view command_name(const Command& command) { return kCommandNames[command.index()]; }

}  // namespace tarn::core
