// The smaller parts of the view: queues, the matchmaking search, the ready
// check, rune pages, the running game and received invitations, with their
// JSON forms.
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
#include "core/view/rune_page.hpp"

namespace tarn::core {

// A queue a lobby can be created for.
struct Queue {
  std::int32_t id = 0;
  std::string name;
  std::int32_t map_id = 0;
  std::string game_mode;
  std::string category;
  bool is_ranked = false;
  std::uint32_t players_per_team = 0;

  friend bool operator==(const Queue&, const Queue&) = default;
};

// The running matchmaking search; times in seconds.
struct Search {
  double time_in_queue_s = 0;
  double estimated_s = 0;
  double penalty_s = 0;

  // Floats compare as IEEE 754 numbers: a NaN equals nothing, -0.0 equals 0.0.
  friend bool operator==(const Search&, const Search&) = default;
};

// The local player's answer to the ready check so far.
enum class ReadyResponse : std::uint8_t { None, Accepted, Declined };

struct ReadyCheck {
  ReadyResponse response = ReadyResponse::None;
  double elapsed_s = 0;

  friend bool operator==(const ReadyCheck&, const ReadyCheck&) = default;
};

// The local player's rune pages.
struct Runes {
  std::optional<std::int64_t> current_id;  // none when the client reports no current page
  std::vector<RunePage> pages;             // in the client's order

  friend bool operator==(const Runes&, const Runes&) = default;
};

// The running game.
struct Game {
  std::int32_t queue_id = 0;
  std::int32_t map_id = 0;
  std::string game_mode;
  std::optional<double> game_time_s;  // none while the live game data gave no time

  friend bool operator==(const Game&, const Game&) = default;
};

// A lobby invitation the local player received.
struct Invitation {
  std::string id;
  std::uint64_t from_summoner_id = 0;
  std::string from;  // "" when no name is known
  std::int32_t queue_id = 0;
  std::string game_mode;
  bool can_accept = false;

  friend bool operator==(const Invitation&, const Invitation&) = default;
};

}  // namespace tarn::core

namespace tarn::json {

template <>
struct EnumNames<core::ReadyResponse> {
  static constexpr std::array<std::string_view, 3> names{"none", "accepted", "declined"};
};

template <>
struct Record<core::Queue> {
  using R = core::Queue;
  static constexpr std::string_view name = "Queue";
  static constexpr auto fields = std::tuple{
      Field{"id", &R::id},
      Field{"name", &R::name},
      Field{"map_id", &R::map_id},
      Field{"game_mode", &R::game_mode},
      Field{"category", &R::category},
      Field{"is_ranked", &R::is_ranked},
      Field{"players_per_team", &R::players_per_team},
  };
};

template <>
struct Record<core::Search> {
  using R = core::Search;
  static constexpr std::string_view name = "Search";
  static constexpr auto fields = std::tuple{
      Field{"time_in_queue_s", &R::time_in_queue_s},
      Field{"estimated_s", &R::estimated_s},
      Field{"penalty_s", &R::penalty_s},
  };
};

template <>
struct Record<core::ReadyCheck> {
  using R = core::ReadyCheck;
  static constexpr std::string_view name = "ReadyCheck";
  static constexpr auto fields = std::tuple{
      Field{"response", &R::response},
      Field{"elapsed_s", &R::elapsed_s},
  };
};

template <>
struct Record<core::Runes> {
  using R = core::Runes;
  static constexpr std::string_view name = "Runes";
  static constexpr auto fields = std::tuple{
      Field{"current_id", &R::current_id},
      Field{"pages", &R::pages},
  };
};

template <>
struct Record<core::Game> {
  using R = core::Game;
  static constexpr std::string_view name = "Game";
  static constexpr auto fields = std::tuple{
      Field{"queue_id", &R::queue_id},
      Field{"map_id", &R::map_id},
      Field{"game_mode", &R::game_mode},
      Field{"game_time_s", &R::game_time_s},
  };
};

template <>
struct Record<core::Invitation> {
  using R = core::Invitation;
  static constexpr std::string_view name = "Invitation";
  static constexpr auto fields = std::tuple{
      Field{"id", &R::id},
      Field{"from_summoner_id", &R::from_summoner_id},
      Field{"from", &R::from},
      Field{"queue_id", &R::queue_id},
      Field{"game_mode", &R::game_mode},
      Field{"can_accept", &R::can_accept},
  };
};

}  // namespace tarn::json
