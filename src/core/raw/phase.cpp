// The gameflow phase's text table and its reader.
#include "core/raw/phase.hpp"

#include <array>
#include <cstddef>

namespace tarn::core {
namespace {

// Indexed by ordinal.
constexpr std::array<std::string_view, 15> kPhaseNames{
    "None",
    "Lobby",
    "Matchmaking",
    "CheckedIntoTournament",
    "ReadyCheck",
    "ChampSelect",
    "GameStart",
    "FailedToLaunch",
    "InProgress",
    "Reconnect",
    "WaitingForStats",
    "PreEndOfGame",
    "EndOfGame",
    "TerminatedInError",
    "Unknown",
};

}  // namespace

// The result views a string literal, so it stays valid for the whole run and needs no copy.
std::string_view phase_name(Phase phase) {
  const auto ordinal = static_cast<std::size_t>(phase);
  // A cast can put any uint8_t in a Phase, so 15 to 255 take entry 14, "Unknown", instead of
  // indexing past the table.
  return ordinal < kPhaseNames.size() ? kPhaseNames[ordinal] : kPhaseNames[static_cast<std::size_t>(Phase::Unknown)];
}

Phase phase_from_text(std::string_view text) {
  // "Unknown" itself is no client text: it falls through like any other.
  for (std::size_t ordinal = 0; ordinal < static_cast<std::size_t>(Phase::Unknown); ++ordinal) {
    // The match is exact, letter case included: "Lobby" gives ordinal 1, "lobby" matches no entry.
    if (kPhaseNames[ordinal] == text) return static_cast<Phase>(ordinal);
  }
  return Phase::Unknown;
}

}  // namespace tarn::core

namespace tarn::json {

Result<core::Phase, ReadError> Reader<core::Phase>::read(const Value& value) {
  if (value.is_string()) return core::phase_from_text(value.get_ref<const std::string&>());
  if (value.is_object()) {
    // Checked before begin() is used, as an empty object has no first member: {"Lobby": null}
    // reads as Lobby, while {} and an object of two members fail.
    if (value.size() != 1) return invalid_value(value, "map with a single key");
    const auto member = value.begin();
    if (!member.value().is_null()) return invalid_type(member.value(), "unit");
    return core::phase_from_text(member.key());
  }
  return invalid_type(value, "string or map");
}

}  // namespace tarn::json
