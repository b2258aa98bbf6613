// The League client's rune pages (held by the store), and the records read
// straight from its answers: the champions playable in a queue, chat, friends,
// the region and locale, and summoner look-ups.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "common/json_read.hpp"

namespace tarn::core {

// "/lol-perks/v1/currentpage", and each element of "/lol-perks/v1/pages".
struct RawRunePage {
  // The ids of the page, its styles and its perks are all signed 64-bit; keep that width when
  // passing them on, as a 32-bit copy cannot hold each value.
  std::int64_t id = 0;
  std::string name;
  std::int64_t primary_style_id = 0;
  std::int64_t sub_style_id = 0;
  // Equality follows this order, so two pages with the same perks in a different order are
  // unequal.
  std::vector<std::int64_t> selected_perk_ids;  // in the client's order
  bool is_editable = false;

  friend bool operator==(const RawRunePage&, const RawRunePage&) = default;
};

// Kept as its own type because the flag is nested in the JSON: a champion's rented flag is reached
// as ownership.rental.rented.
struct RawRental {
  bool rented = false;

  friend bool operator==(const RawRental&, const RawRental&) = default;
};

// Four independent facts: nothing here derives owned from the rewards or the rental, so a caller
// who wants "playable" has to combine them itself.
struct RawChampionOwnership {
  bool owned = false;
  bool loyalty_reward = false;
  bool xbox_gp_reward = false;
  RawRental rental;

  friend bool operator==(const RawChampionOwnership&, const RawChampionOwnership&) = default;
};

// One element of a per-queue champion list.
struct RawOwnedChampion {
  std::int32_t id = 0;
  // Sits beside ownership, not inside it, so a champion can be free to play while ownership.owned
  // is false.
  bool free_to_play = false;
  RawChampionOwnership ownership;

  friend bool operator==(const RawOwnedChampion&, const RawOwnedChampion&) = default;
};

struct RawChatSession {
  // Text with no fixed set of values in this type, empty until filled.
  std::string session_state;

  friend bool operator==(const RawChatSession&, const RawChatSession&) = default;
};

struct RawConversation {
  std::string id;  // as used in the conversation's messages path

  friend bool operator==(const RawConversation&, const RawConversation&) = default;
};

struct RawMessage {
  std::string id;
  std::string type;
  // The sender is held both by number and by puuid; 0 and the empty text are the starting values,
  // so neither alone proves that a sender was given.
  std::uint64_t from_summoner_id = 0;
  std::string from_puuid;
  std::string body;
  // Since it is text, comparing two timestamps with < orders them by characters, which follows
  // time only if the format allows it.
  std::string timestamp;  // the client's text, never parsed

  friend bool operator==(const RawMessage&, const RawMessage&) = default;
};

struct RawFriend {
  std::string puuid;
  std::uint64_t summoner_id = 0;
  std::string game_name;
  // The same kind of text as tag_line in RawSummoner but under another name, since the key here is
  // gameTag and there tagLine.
  std::string game_tag;
  std::string availability;
  std::string product;

  friend bool operator==(const RawFriend&, const RawFriend&) = default;
};

// "/lol-summoner/v1/summoners/{id}"
struct RawSummoner {
  std::string game_name;
  std::string tag_line;

  friend bool operator==(const RawSummoner&, const RawSummoner&) = default;
};

// "/riotclient/region-locale". Its array form must list both fields.
struct RegionLocale {
  // Optional, so a missing locale stays distinct from an empty one; test for a value before use.
  std::optional<std::string> locale;
  std::optional<std::string> region;

  friend bool operator==(const RegionLocale&, const RegionLocale&) = default;
};

// "/lol-summoner/v2/summoners/puuid/{puuid}"; 0 when the answer lacks it.
struct Summoner {
  // A caller should treat 0 as no answer, because the struct has no other way to show that the id
  // was missing.
  std::uint64_t summoner_id = 0;

  friend bool operator==(const Summoner&, const Summoner&) = default;
};

// "/lol-summoner/v1/alias/lookup?..."; empty when the answer lacks it.
struct Alias {
  // Test for the empty text before building a path from it, as a failed look-up and a missing key
  // look alike here only through that value.
  std::string puuid;

  friend bool operator==(const Alias&, const Alias&) = default;
};

}  // namespace tarn::core

namespace tarn::json {

template <>
struct Record<core::RawRunePage> {
  using R = core::RawRunePage;
  static constexpr std::string_view name = "RawRunePage";
  static constexpr auto fields = std::tuple{
      Field{"id", &R::id},
      Field{"name", &R::name},
      Field{"primaryStyleId", &R::primary_style_id},
      Field{"subStyleId", &R::sub_style_id},
      Field{"selectedPerkIds", &R::selected_perk_ids},
      Field{"isEditable", &R::is_editable},
  };
};

template <>
struct Record<core::RawRental> {
  using R = core::RawRental;
  static constexpr std::string_view name = "RawRental";
  static constexpr auto fields = std::tuple{Field{"rented", &R::rented}};
};

// The key xboxGPReward keeps its capitals, so it cannot be derived from the member name
// xbox_gp_reward by the usual camel-case rule.
template <>
struct Record<core::RawChampionOwnership> {
  using R = core::RawChampionOwnership;
  static constexpr std::string_view name = "RawChampionOwnership";
  static constexpr auto fields = std::tuple{
      Field{"owned", &R::owned},
      Field{"loyaltyReward", &R::loyalty_reward},
      Field{"xboxGPReward", &R::xbox_gp_reward},
      Field{"rental", &R::rental},
  };
};

template <>
struct Record<core::RawOwnedChampion> {
  using R = core::RawOwnedChampion;
  static constexpr std::string_view name = "RawOwnedChampion";
  static constexpr auto fields = std::tuple{
      Field{"id", &R::id},
      Field{"freeToPlay", &R::free_to_play},
      Field{"ownership", &R::ownership},
  };
};

template <>
struct Record<core::RawChatSession> {
  using R = core::RawChatSession;
  static constexpr std::string_view name = "RawChatSession";
  static constexpr auto fields = std::tuple{Field{"sessionState", &R::session_state}};
};

template <>
struct Record<core::RawConversation> {
  using R = core::RawConversation;
  static constexpr std::string_view name = "RawConversation";
  static constexpr auto fields = std::tuple{Field{"id", &R::id}};
};

template <>
struct Record<core::RawMessage> {
  using R = core::RawMessage;
  static constexpr std::string_view name = "RawMessage";
  static constexpr auto fields = std::tuple{
      Field{"id", &R::id},
      Field{"type", &R::type},
      Field{"fromSummonerId", &R::from_summoner_id},
      Field{"fromPuuid", &R::from_puuid},
      Field{"body", &R::body},
      Field{"timestamp", &R::timestamp},
  };
};

// gameTag must stay as it is: changing it to tagLine to match RawSummoner would leave game_tag
// without its key.
template <>
struct Record<core::RawFriend> {
  using R = core::RawFriend;
  static constexpr std::string_view name = "RawFriend";
  static constexpr auto fields = std::tuple{
      Field{"puuid", &R::puuid},
      Field{"summonerId", &R::summoner_id},
      Field{"gameName", &R::game_name},
      Field{"gameTag", &R::game_tag},
      Field{"availability", &R::availability},
      Field{"product", &R::product},
  };
};

template <>
struct Record<core::RawSummoner> {
  using R = core::RawSummoner;
  static constexpr std::string_view name = "RawSummoner";
  static constexpr auto fields = std::tuple{
      Field{"gameName", &R::game_name},
      Field{"tagLine", &R::tag_line},
  };
};

// Both entries are bound to optional members, so an object with only one of the keys can still be
// told from one with both.
template <>
struct Record<core::RegionLocale> {
  using R = core::RegionLocale;
  static constexpr std::string_view name = "RegionLocale";
  static constexpr auto fields = std::tuple{
      Field{"locale", &R::locale},
      Field{"region", &R::region},
  };
  // Set on this record alone in this header. Since both members may be without a value, a short
  // array could otherwise pass with the rest left empty; with the flag, an array of one element is
  // not accepted.
  static constexpr bool requires_all_array_elements = true;
};

// Names one key out of the whole answer, because the number is all that this look-up keeps.
template <>
struct Record<core::Summoner> {
  using R = core::Summoner;
  static constexpr std::string_view name = "Summoner";
  static constexpr auto fields = std::tuple{Field{"summonerId", &R::summoner_id}};
};

template <>
struct Record<core::Alias> {
  using R = core::Alias;
  static constexpr std::string_view name = "Alias";
  static constexpr auto fields = std::tuple{Field{"puuid", &R::puuid}};
};

}  // namespace tarn::json
