// The League client's gameflow phase ("/lol-gameflow/v1/gameflow-phase"), its
// texts and how it is read from a JSON value.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/json_read.hpp"

namespace tarn::core {

// The ordinals are part of the type.
enum class Phase : std::uint8_t {
  None = 0,
  Lobby = 1,
  Matchmaking = 2,
  CheckedIntoTournament = 3,
  ReadyCheck = 4,
  ChampSelect = 5,
  GameStart = 6,
  FailedToLaunch = 7,
  InProgress = 8,
  Reconnect = 9,
  WaitingForStats = 10,
  PreEndOfGame = 11,
  EndOfGame = 12,
  TerminatedInError = 13,
  Unknown = 14,
};

// The client's text of the phase; "Unknown" for Unknown.
std::string_view phase_name(Phase phase);

// The phase the client names by exactly this text; any other text, "Unknown"
// and the empty text included, is Unknown.
Phase phase_from_text(std::string_view text);

}  // namespace tarn::core

namespace tarn::json {

// A phase is a JSON string, or an object whose single member names the phase
// and holds null. Any text reads (an unfamiliar one as Unknown); other forms
// fail.
template <>
struct Reader<core::Phase> {
  static Result<core::Phase, ReadError> read(const Value& value);
};

}  // namespace tarn::json
