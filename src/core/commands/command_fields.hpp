// The field table of every command variant and of the rune page: the wire
// names, their order and the description that reading errors use.
#pragma once

#include <array>
#include <string_view>
#include <tuple>

#include "common/doc_read.hpp"
#include "core/commands/command.hpp"

namespace tarn::json {

// Position is declared with the view types, so a change to its enumerators there has to be matched
// in this list.
template <>
struct DocEnum<core::Position> {
  // Seven texts in lower case. The bot positions sent to the League client are a separate list in
  // upper case, and the two are not interchangeable.
  static constexpr std::array<std::string_view, 7> names = {"top",     "jungle", "middle",    "bottom",
                                                            "utility", "fill",   "unselected"};
};

// The texts follow the order of the enumerators: Trade is 0, PickOrder 1 and Position 2.
template <>
struct DocEnum<core::SwapKind> {
  // "position" is a kind of swap here and has nothing to do with the texts of the Position
  // enumeration above.
  static constexpr std::array<std::string_view, 3> names = {"trade", "pick_order", "position"};
};

// Same order as the enumerators, from Request at 0 to Cancel at 3. A new action has to take the
// same place in both lists.
template <>
struct DocEnum<core::SwapAction> {
  static constexpr std::array<std::string_view, 4> names = {"request", "accept", "decline", "cancel"};
};

// Not a variant itself: it is the table for the value under "page" in SaveRunePage, and
// deserialize_rune_page reads a single page by it.
template <>
struct DocRecord<core::RunePage> {
  using RunePage = core::RunePage;
  // Says "struct" where the variants say "struct variant", so an error shows whether the page or
  // the command around it was malformed.
  static constexpr std::string_view description = "struct RunePage";
  // The order is part of the format, because a page may also come as an array of six values.
  // Moving "name" behind "sub_style" would change what the second value means.
  static constexpr auto fields = std::tuple{
      Field{"id", &RunePage::id},
      Field{"name", &RunePage::name},
      Field{"primary_style", &RunePage::primary_style},
      Field{"sub_style", &RunePage::sub_style},
      Field{"perks", &RunePage::perks},
      Field{"editable", &RunePage::editable},
  };
};

// Each variant reads as a record of its fields. A variant without fields is a
// record of none: its object form ignores every entry, its array form must be
// empty. No variant has a field named "cmd", so the tag entry of the object
// form is skipped like any other unknown key.
template <>
struct DocRecord<core::commands::CreateLobby> {
  using Variant = core::commands::CreateLobby;
  // Text for error messages only. The variant is chosen by kCommandNames, so changing this does
  // not change what is accepted.
  static constexpr std::string_view description = "struct variant Command::CreateLobby";
  // The member pointer ties the wire name to a field and its type, so queue_id is read as a signed
  // 32-bit integer. Renaming the C++ member leaves the wire name as it is.
  static constexpr auto fields = std::tuple{Field{"queue_id", &Variant::queue_id}};
};

// The longest table among the variants. It only brings the values in; the allowed presets, sizes
// and spectator settings are checked when the command runs.
template <>
struct DocRecord<core::commands::CreateCustomLobby> {
  using Variant = core::commands::CreateCustomLobby;
  static constexpr std::string_view description = "struct variant Command::CreateCustomLobby";
  // In array form the values follow the name in this order, as in ["create_custom_lobby", 7,
  // "Mine", "", 5, "AllAllowed"]. The name and password are both texts, so exchanging their
  // entries would go unnoticed by the compiler.
  static constexpr auto fields = std::tuple{
      Field{"preset_id", &Variant::preset_id},
      Field{"name", &Variant::name},
      Field{"password", &Variant::password},
      Field{"team_size", &Variant::team_size},
      Field{"spectator_policy", &Variant::spectator_policy},
  };
};

template <>
struct DocRecord<core::commands::LeaveLobby> {
  static constexpr std::string_view description = "struct variant Command::LeaveLobby";
  // An empty tuple, so ["leave_lobby"] is accepted and ["leave_lobby", 1] is not.
  static constexpr auto fields = std::tuple{};
};

template <>
struct DocRecord<core::commands::SetPositions> {
  using Variant = core::commands::SetPositions;
  static constexpr std::string_view description = "struct variant Command::SetPositions";
  // Both entries have the same type, so their order alone decides in array form which is the first
  // choice: ["set_positions", "top", "fill"] puts "top" in first.
  static constexpr auto fields = std::tuple{
      Field{"first", &Variant::first},
      Field{"second", &Variant::second},
  };
};

template <>
struct DocRecord<core::commands::SetPartyType> {
  using Variant = core::commands::SetPartyType;
  static constexpr std::string_view description = "struct variant Command::SetPartyType";
  // Takes true or false only. A 1 or the text "true" is a reading error and is not converted.
  static constexpr auto fields = std::tuple{Field{"open", &Variant::open}};
};

template <>
struct DocRecord<core::commands::SetMemberCanInvite> {
  using Variant = core::commands::SetMemberCanInvite;
  static constexpr std::string_view description = "struct variant Command::SetMemberCanInvite";
  // The id comes before the flag, as in ["set_member_can_invite", 42, true].
  static constexpr auto fields = std::tuple{
      Field{"summoner_id", &Variant::summoner_id},
      Field{"allowed", &Variant::allowed},
  };
};

template <>
struct DocRecord<core::commands::Kick> {
  using Variant = core::commands::Kick;
  static constexpr std::string_view description = "struct variant Command::Kick";
  // Read from {"cmd":"kick","summoner_id":42} or ["kick", 42]. The name may also be given as the
  // variant's index, which is 6 for kick.
  static constexpr auto fields = std::tuple{Field{"summoner_id", &Variant::summoner_id}};
};

template <>
struct DocRecord<core::commands::Promote> {
  using Variant = core::commands::Promote;
  static constexpr std::string_view description = "struct variant Command::Promote";
  // Same wire key as in Kick. Tables are chosen per variant, so equal keys in different commands
  // never meet.
  static constexpr auto fields = std::tuple{Field{"summoner_id", &Variant::summoner_id}};
};

template <>
struct DocRecord<core::commands::AcceptInvite> {
  using Variant = core::commands::AcceptInvite;
  static constexpr std::string_view description = "struct variant Command::AcceptInvite";
  // The id must be a text. A bare number is refused, even if it has the same digits.
  static constexpr auto fields = std::tuple{Field{"invitation_id", &Variant::invitation_id}};
};

template <>
struct DocRecord<core::commands::DeclineInvite> {
  using Variant = core::commands::DeclineInvite;
  static constexpr std::string_view description = "struct variant Command::DeclineInvite";
  static constexpr auto fields = std::tuple{Field{"invitation_id", &Variant::invitation_id}};
};

template <>
struct DocRecord<core::commands::AddBot> {
  using Variant = core::commands::AddBot;
  static constexpr std::string_view description = "struct variant Command::AddBot";
  // In array form the difficulty stands between the two numbers, as in ["add_bot", 22, "EASY", 1].
  static constexpr auto fields = std::tuple{
      Field{"champion_id", &Variant::champion_id},
      Field{"difficulty", &Variant::difficulty},
      Field{"team", &Variant::team},
  };
};

template <>
struct DocRecord<core::commands::RemoveBot> {
  using Variant = core::commands::RemoveBot;
  static constexpr std::string_view description = "struct variant Command::RemoveBot";
  // Read as plain text with no check of its shape. A value that matches no bot is answered with
  // "no such bot" when the command runs.
  static constexpr auto fields = std::tuple{Field{"uuid", &Variant::uuid}};
};

template <>
struct DocRecord<core::commands::StartCustomGame> {
  static constexpr std::string_view description = "struct variant Command::StartCustomGame";
  // The lobby to start is not named in the command; it is the one in the State.
  static constexpr auto fields = std::tuple{};
};

template <>
struct DocRecord<core::commands::Invite> {
  using Variant = core::commands::Invite;
  static constexpr std::string_view description = "struct variant Command::Invite";
  static constexpr auto fields = std::tuple{Field{"puuid", &Variant::puuid}};
};

template <>
struct DocRecord<core::commands::InviteByRiotId> {
  using Variant = core::commands::InviteByRiotId;
  static constexpr std::string_view description = "struct variant Command::InviteByRiotId";
  // The two parts are separate entries, so no separator is looked for in a joined name.
  static constexpr auto fields = std::tuple{
      Field{"game_name", &Variant::game_name},
      Field{"tag_line", &Variant::tag_line},
  };
};

template <>
struct DocRecord<core::commands::SetSlotPosition> {
  using Variant = core::commands::SetSlotPosition;
  static constexpr std::string_view description = "struct variant Command::SetSlotPosition";
  // The position uses the lower-case texts of DocEnum<Position>, as in ["set_slot_position", 2,
  // "jungle"].
  static constexpr auto fields = std::tuple{
      Field{"slot", &Variant::slot},
      Field{"position", &Variant::position},
  };
};

template <>
struct DocRecord<core::commands::SetSlotChampion> {
  using Variant = core::commands::SetSlotChampion;
  static constexpr std::string_view description = "struct variant Command::SetSlotChampion";
  // Two numbers of different width: the slot stops at 255, the champion id may use 32 signed bits.
  static constexpr auto fields = std::tuple{
      Field{"slot", &Variant::slot},
      Field{"champion_id", &Variant::champion_id},
  };
};

template <>
struct DocRecord<core::commands::SetSlotSpells> {
  using Variant = core::commands::SetSlotSpells;
  static constexpr std::string_view description = "struct variant Command::SetSlotSpells";
  // The slot comes first. In array form, leaving it out would shift the first spell into its
  // place.
  static constexpr auto fields = std::tuple{
      Field{"slot", &Variant::slot},
      Field{"spell1", &Variant::spell1},
      Field{"spell2", &Variant::spell2},
  };
};

template <>
struct DocRecord<core::commands::SendChat> {
  using Variant = core::commands::SendChat;
  static constexpr std::string_view description = "struct variant Command::SendChat";
  // The key is "body", and reading neither trims nor limits the text in this table.
  static constexpr auto fields = std::tuple{Field{"body", &Variant::body}};
};

template <>
struct DocRecord<core::commands::StartQueue> {
  static constexpr std::string_view description = "struct variant Command::StartQueue";
  // No entry says which queue to start, so an extra "queue_id" in the object form is ignored.
  static constexpr auto fields = std::tuple{};
};

template <>
struct DocRecord<core::commands::CancelQueue> {
  static constexpr std::string_view description = "struct variant Command::CancelQueue";
  static constexpr auto fields = std::tuple{};
};

template <>
struct DocRecord<core::commands::AcceptReadyCheck> {
  static constexpr std::string_view description = "struct variant Command::AcceptReadyCheck";
  // Accepting and declining are two variants without fields rather than one with a flag, so the
  // name alone carries the answer.
  static constexpr auto fields = std::tuple{};
};

template <>
struct DocRecord<core::commands::DeclineReadyCheck> {
  static constexpr std::string_view description = "struct variant Command::DeclineReadyCheck";
  static constexpr auto fields = std::tuple{};
};

template <>
struct DocRecord<core::commands::SelectChampion> {
  using Variant = core::commands::SelectChampion;
  static constexpr std::string_view description = "struct variant Command::SelectChampion";
  // Needs the champion, unlike LockIn below, which has no fields to read one from.
  static constexpr auto fields = std::tuple{Field{"champion_id", &Variant::champion_id}};
};

template <>
struct DocRecord<core::commands::LockIn> {
  static constexpr std::string_view description = "struct variant Command::LockIn";
  static constexpr auto fields = std::tuple{};
};

template <>
struct DocRecord<core::commands::SetSpells> {
  using Variant = core::commands::SetSpells;
  static constexpr std::string_view description = "struct variant Command::SetSpells";
  // Same keys as SetSlotSpells without "slot". Both are unsigned, so a negative spell id is a
  // reading error.
  static constexpr auto fields = std::tuple{
      Field{"spell1", &Variant::spell1},
      Field{"spell2", &Variant::spell2},
  };
};

template <>
struct DocRecord<core::commands::SetSkin> {
  using Variant = core::commands::SetSkin;
  static constexpr std::string_view description = "struct variant Command::SetSkin";
  static constexpr auto fields = std::tuple{Field{"skin_id", &Variant::skin_id}};
};

template <>
struct DocRecord<core::commands::Swap> {
  using Variant = core::commands::Swap;
  static constexpr std::string_view description = "struct variant Command::Swap";
  // The two enumerations stand on either side of the number, as in ["swap", "trade", 12,
  // "accept"]. The text "position" is valid for the kind but not for the action.
  static constexpr auto fields = std::tuple{
      Field{"kind", &Variant::kind},
      Field{"id", &Variant::id},
      Field{"action", &Variant::action},
  };
};

template <>
struct DocRecord<core::commands::BenchSwap> {
  using Variant = core::commands::BenchSwap;
  static constexpr std::string_view description = "struct variant Command::BenchSwap";
  // Uses the same key as select_champion, so the two objects differ only in their "cmd" entry.
  static constexpr auto fields = std::tuple{Field{"champion_id", &Variant::champion_id}};
};

template <>
struct DocRecord<core::commands::Reroll> {
  static constexpr std::string_view description = "struct variant Command::Reroll";
  static constexpr auto fields = std::tuple{};
};

template <>
struct DocRecord<core::commands::SelectRunePage> {
  using Variant = core::commands::SelectRunePage;
  static constexpr std::string_view description = "struct variant Command::SelectRunePage";
  // The key is "page_id", while the page record itself calls its number "id".
  static constexpr auto fields = std::tuple{Field{"page_id", &Variant::page_id}};
};

template <>
struct DocRecord<core::commands::SaveRunePage> {
  using Variant = core::commands::SaveRunePage;
  static constexpr std::string_view description = "struct variant Command::SaveRunePage";
  // The value is read by the RunePage table above, so it may be an object or an array of its own,
  // even inside the array form of the command.
  static constexpr auto fields = std::tuple{Field{"page", &Variant::page}};
};

template <>
struct DocRecord<core::commands::ReconnectToGame> {
  static constexpr std::string_view description = "struct variant Command::ReconnectToGame";
  static constexpr auto fields = std::tuple{};
};

template <>
struct DocRecord<core::commands::PlayAgain> {
  static constexpr std::string_view description = "struct variant Command::PlayAgain";
  // The last variant, with index 33. Appending new ones after it keeps the existing indexes valid
  // for devices that send numbers.
  static constexpr auto fields = std::tuple{};
};

}  // namespace tarn::json
