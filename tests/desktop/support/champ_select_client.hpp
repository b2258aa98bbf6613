// A fake League client over plain HTTP, in champion select (a flex lobby's
// draft, planning), and how the built program is pointed at it.
#pragma once

#include "desktop/support/tarn_process.hpp"
#include "support/fake_lcu.hpp"
#include "support/fake_league_state.hpp"
#include "support/league_fixtures.hpp"

namespace tarn::testing {

struct ChampSelectClient {
  ChampSelectClient() {
    league.load_flex_lobby();
    league.set("/lol-gameflow/v1/gameflow-phase", league::gameflow_phase("ChampSelect"));
    league.set("/lol-champ-select/v1/session", league::draft_session(league::DraftStage::Planning));
  }

  void point(TarnOptions& options) const {
    options.environment["TARN_LCU_URL"] = lcu.base_url();
    options.environment["TARN_LCU_TOKEN"] = *lcu_options.token;
  }

  static FakeLcuOptions plain_http() {
    FakeLcuOptions options;
    options.tls = false;
    return options;
  }

  FakeLcuOptions lcu_options = plain_http();
  FakeLcu lcu{lcu_options};
  FakeLeagueState league{lcu};
};

}  // namespace tarn::testing
