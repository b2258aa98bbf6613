// The League client's gameflow session, game queues, matchmaking search, ready
// check and received invitations, as the store holds them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "common/json_read.hpp"
#include "core/raw/phase.hpp"

namespace tarn::core {

// The queue as embedded in the session: id, map_id and game_mode have the same types as in
// RawQueue, so the two records can be matched on them without conversion.
struct RawGameQueue {
  std::int32_t id = 0;
  std::int32_t map_id = 0;
  std::string game_mode;

  friend bool operator==(const RawGameQueue&, const RawGameQueue&) = default;
};

// Holds a single member so that the nesting of the JSON, gameData then queue, is the same in code:
// session.game_data.queue.
struct RawGameData {
  RawGameQueue queue;

  friend bool operator==(const RawGameData&, const RawGameData&) = default;
};

// "/lol-gameflow/v1/session"
struct RawGameflowSession {
  RawGameData game_data;

  friend bool operator==(const RawGameflowSession&, const RawGameflowSession&) = default;
};

// One element of "/lol-game-queues/v1/queues".
struct RawQueue {
  std::int32_t id = 0;
  std::string name;
  std::string description;
  std::int32_t map_id = 0;
  std::string game_mode;
  std::string category;
  bool is_ranked = false;
  std::string queue_availability;
  // Used as a condition, the optional tells only whether a value is there: one that holds false
  // still passes an if. Read the flag with value_or or after testing for a value.
  std::optional<bool> is_visible;  // none when the client does not say
  std::uint32_t num_players_per_team = 0;

  friend bool operator==(const RawQueue&, const RawQueue&) = default;
};

struct RawLowPriority {
  // A default-built record holds 0.0, which looks the same as a penalty sent as zero.
  double penalty_time_remaining = 0.0;

  friend bool operator==(const RawLowPriority&, const RawLowPriority&) = default;
};

// "/lol-matchmaking/v1/search"; times in seconds.
struct RawSearch {
  // Held as text, so a comparison must match the client's spelling and letter case.
  std::string search_state;
  // Compared exactly: a search read at 12.0 and again at 13.0 gives two unequal records even when
  // the rest is the same.
  double time_in_queue = 0.0;
  double estimated_queue_time = 0.0;
  // Held by value, not as an optional, so a search always has this part and its absence cannot be
  // seen from the struct.
  RawLowPriority low_priority_data;

  friend bool operator==(const RawSearch&, const RawSearch&) = default;
};

// "/lol-matchmaking/v1/ready-check"
struct RawReadyCheck {
  // state and player_response are separate texts, and nothing here derives one from the other.
  std::string state;
  std::string player_response;
  double timer = 0.0;

  friend bool operator==(const RawReadyCheck&, const RawReadyCheck&) = default;
};

struct RawInviteGameConfig {
  // Same type as RawQueue::id, so it can be matched against the queue list without conversion.
  std::int32_t queue_id = 0;
  std::string game_mode;

  friend bool operator==(const RawInviteGameConfig&, const RawInviteGameConfig&) = default;
};

// One element of "/lol-lobby/v2/received-invitations".
struct RawReceivedInvite {
  std::string invitation_id;
  // Needs all 64 bits kept: narrowing to 32 would change any id above 4294967295.
  std::uint64_t from_summoner_id = 0;
  std::string from_summoner_name;
  std::string state;
  // Stored next to state, not worked out from it, so a caller has to look at both if both matter.
  bool can_accept_invitation = false;
  RawInviteGameConfig game_config;

  friend bool operator==(const RawReceivedInvite&, const RawReceivedInvite&) = default;
};

}  // namespace tarn::core

namespace tarn::json {

// Keys are spelt in the client's camel case, members in snake case: mapId belongs to map_id. The
// key text must match the JSON, not the member's name.
template <>
struct Record<core::RawGameQueue> {
  using R = core::RawGameQueue;
  static constexpr std::string_view name = "RawGameQueue";
  static constexpr auto fields = std::tuple{
      Field{"id", &R::id},
      Field{"mapId", &R::map_id},
      Field{"gameMode", &R::game_mode},
  };
};

template <>
struct Record<core::RawGameData> {
  using R = core::RawGameData;
  static constexpr std::string_view name = "RawGameData";
  static constexpr auto fields = std::tuple{Field{"queue", &R::queue}};
};

// Three specialisations together cover the nesting: this one names gameData, RawGameData's names
// queue and RawGameQueue's names id, so {"gameData": {"queue": {"id": 7}}} puts 7 in
// game_data.queue.id.
template <>
struct Record<core::RawGameflowSession> {
  using R = core::RawGameflowSession;
  static constexpr std::string_view name = "RawGameflowSession";
  static constexpr auto fields = std::tuple{Field{"gameData", &R::game_data}};
};

// isVisible is the one entry here bound to an optional member; the other members have no way to
// record that a value was missing.
template <>
struct Record<core::RawQueue> {
  using R = core::RawQueue;
  static constexpr std::string_view name = "RawQueue";
  static constexpr auto fields = std::tuple{
      Field{"id", &R::id},
      Field{"name", &R::name},
      Field{"description", &R::description},
      Field{"mapId", &R::map_id},
      Field{"gameMode", &R::game_mode},
      Field{"category", &R::category},
      Field{"isRanked", &R::is_ranked},
      Field{"queueAvailability", &R::queue_availability},
      Field{"isVisible", &R::is_visible},
      Field{"numPlayersPerTeam", &R::num_players_per_team},
  };
};

template <>
struct Record<core::RawLowPriority> {
  using R = core::RawLowPriority;
  static constexpr std::string_view name = "RawLowPriority";
  static constexpr auto fields = std::tuple{Field{"penaltyTimeRemaining", &R::penalty_time_remaining}};
};

template <>
struct Record<core::RawSearch> {
  using R = core::RawSearch;
  static constexpr std::string_view name = "RawSearch";
  static constexpr auto fields = std::tuple{
      Field{"searchState", &R::search_state},
      Field{"timeInQueue", &R::time_in_queue},
      Field{"estimatedQueueTime", &R::estimated_queue_time},
      Field{"lowPriorityData", &R::low_priority_data},
  };
};

template <>
struct Record<core::RawReadyCheck> {
  using R = core::RawReadyCheck;
  static constexpr std::string_view name = "RawReadyCheck";
  static constexpr auto fields = std::tuple{
      Field{"state", &R::state},
      Field{"playerResponse", &R::player_response},
      Field{"timer", &R::timer},
  };
};

template <>
struct Record<core::RawInviteGameConfig> {
  using R = core::RawInviteGameConfig;
  static constexpr std::string_view name = "RawInviteGameConfig";
  static constexpr auto fields = std::tuple{
      Field{"queueId", &R::queue_id},
      Field{"gameMode", &R::game_mode},
  };
};

// The sender's keys start with "from", while RawInvitation, for invitations sent from the lobby,
// uses "to" keys; the two records are not interchangeable.
template <>
struct Record<core::RawReceivedInvite> {
  using R = core::RawReceivedInvite;
  static constexpr std::string_view name = "RawReceivedInvite";
  static constexpr auto fields = std::tuple{
      Field{"invitationId", &R::invitation_id},
      Field{"fromSummonerId", &R::from_summoner_id},
      Field{"fromSummonerName", &R::from_summoner_name},
      Field{"state", &R::state},
      Field{"canAcceptInvitation", &R::can_accept_invitation},
      Field{"gameConfig", &R::game_config},
  };
};

}  // namespace tarn::json
