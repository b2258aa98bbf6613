// The champion-select scene that the end-to-end benchmarks replay: the fake
// client's state in champion select, and session updates whose timer differs
// each time, so that every one changes what the view shows.
#pragma once

#include <string>

#include "support/fake_league_state.hpp"
#include "support/league_fixtures.hpp"

namespace tarn::bench {

inline constexpr const char* kSessionPath = "/lol-champ-select/v1/session";

inline void load_champ_select(testing::FakeLeagueState& state) {
  namespace league = testing::league;
  state.load_flex_lobby();
  state.set("/lol-gameflow/v1/gameflow-phase", league::gameflow_phase("ChampSelect"));
  state.set(kSessionPath, league::draft_session(league::DraftStage::LocalPick));
  state.set("/lol-champ-select/v1/skin-carousel-skins", league::skin_carousel());
}

// The champion-select session's update event with its timer at `left` ms.
inline std::string session_frame(int left) {
  namespace league = testing::league;
  static const json::Value session = league::draft_session(league::DraftStage::LocalPick);
  json::Value changed = session;
  changed["timer"]["adjustedTimeLeftInPhase"] = left;
  return testing::event_frame(kSessionPath, "Update", changed);
}

}  // namespace tarn::bench
