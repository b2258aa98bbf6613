// Device commands end to end: the core running against the fake League
// client, one command of each family sent through CoreHandle::execute once
// the published State shows the situation it needs, and what reached the
// client. The per-command suites cover every check and request; these cases
// show that the engine hands each family the State it publishes and the
// client it is connected with.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/commands/command_harness.hpp"
#include "core/raw/tracked_paths.hpp"
#include "support/engine_harness.hpp"
#include "support/league_fixtures.hpp"

namespace tarn::core::testing {
namespace {

namespace league = tarn::testing::league;
using namespace tarn::core::commands;
using tarn::testing::respond;

const std::string kPlayerSlots = "/lol-lobby/v1/lobby/members/localMember/player-slots";

// A request the case expects, as describe() writes it; the fake answers it
// with 204 unless it is a read the case serves from the League state.
struct Expected {
  std::string method;
  std::string target;
  std::string body;

  std::string text() const { return method + " " + target + (body.empty() ? "" : " " + body); }
};

class CommandsEndToEnd : public ::testing::Test {
 protected:
  CommandsEndToEnd() { h_.league().load_flex_lobby(); }

  // Starts the core and waits until its published State satisfies `ready`.
  void start_when(const std::function<bool(const State&)>& ready) {
    h_.start();
    ASSERT_TRUE(h_.await_state(ready)) << "the situation was never published";
  }

  // Moves the running core's League client to another situation.
  void change_to(const std::function<void(tarn::testing::FakeLeagueState&)>& change,
                 const std::function<bool(const State&)>& ready) {
    change(h_.league());
    ASSERT_TRUE(h_.await_state(ready)) << "the new situation was never published";
  }

  // Executes the command and checks its result and the requests it sent.
  // The core's own reads go on meanwhile, so GETs count only for the targets
  // in `command_reads`.
  void expect_outcome(Command command, const std::vector<Expected>& expected, const std::string& result,
                      const std::vector<std::string>& command_reads = {}) {
    for (const Expected& request : expected) {
      if (request.method != "GET") h_.lcu().answer(request.method, request.target, respond(204));
    }
    h_.lcu().clear_requests();

    EXPECT_EQ(describe(h_.execute(std::move(command))), result);

    std::vector<std::string> sent;
    for (const auto& request : h_.lcu().requests()) {
      const bool read_of_command =
          std::find(command_reads.begin(), command_reads.end(), request.target) != command_reads.end();
      if (request.method != "GET" || read_of_command) sent.push_back(describe(request));
    }
    std::vector<std::string> wanted;
    for (const Expected& request : expected) wanted.push_back(request.text());
    EXPECT_EQ(sent, wanted);
  }

  EngineHarness h_;
};

bool led_flex_lobby(const State& s) {
  return s.phase == Phase::Lobby && s.lobby && s.lobby->members.size() == 5 && s.runes.has_value();
}

TEST_F(CommandsEndToEnd, LobbyLeaderClosesTheParty) {
  start_when(led_flex_lobby);
  expect_outcome(SetPartyType{false}, {{"PUT", "/lol-lobby/v2/lobby/partyType", R"("closed")"}}, "ok");
}

TEST_F(CommandsEndToEnd, DraftHoverGoesToTheLocalPlayersCurrentAction) {
  start_when(led_flex_lobby);
  change_to(
      [](tarn::testing::FakeLeagueState& league) {
        league.update("/lol-champ-select/v1/session", league::draft_session(league::DraftStage::LocalPick));
        league.update("/lol-gameflow/v1/gameflow-phase", league::gameflow_phase("ChampSelect"));
      },
      [](const State& s) { return s.phase == Phase::ChampSelect && s.champ_select; });
  // Ten bans are actions 1 to 10; cell 2 picks in the third pick group, action 15.
  expect_outcome(SelectChampion{7}, {{"PATCH", "/lol-champ-select/v1/session/actions/15", R"({"championId":7})"}},
                 "ok");
}

TEST_F(CommandsEndToEnd, ReadyCheckIsAccepted) {
  start_when(led_flex_lobby);
  change_to(
      [](tarn::testing::FakeLeagueState& league) {
        league.update("/lol-matchmaking/v1/search", league::matchmaking_search());
        league.update("/lol-matchmaking/v1/ready-check", league::ready_check());
        league.update("/lol-gameflow/v1/gameflow-phase", league::gameflow_phase("ReadyCheck"));
      },
      [](const State& s) { return s.phase == Phase::ReadyCheck && s.ready_check; });
  expect_outcome(AcceptReadyCheck{}, {{"POST", "/lol-matchmaking/v1/ready-check/accept", ""}}, "ok");
}

TEST_F(CommandsEndToEnd, BotJoinsTheCustomGamesSecondTeam) {
  h_.league().set(std::string(kAvailableBotsPath), league::available_bots());
  h_.league().set("/lol-lobby/v2/lobby", league::custom_lobby());
  start_when([](const State& s) { return s.lobby && s.lobby->custom && !s.lobby->custom->bots.empty(); });
  // The second team has one member, so the bot takes the next lane.
  expect_outcome(
      AddBot{1, "RSBEGINNER", 2},
      {{"POST", "/lol-lobby/v1/lobby/custom/bots",
        R"({"botDifficulty":"RSBEGINNER","botUuid":"","championId":1,"position":"JUNGLE","teamId":"200"})"}},
      "ok");
}

TEST_F(CommandsEndToEnd, RunePageIsSelected) {
  start_when(led_flex_lobby);
  expect_outcome(SelectRunePage{1912345678}, {{"PUT", "/lol-perks/v1/currentpage", "1912345678"}}, "ok");
}

TEST_F(CommandsEndToEnd, QuickPlaySlotGetsTheChampionItsDefaultSkinAndNoRunes) {
  const json::Value slots = league::quick_play_lobby()["localMember"]["playerSlots"];
  h_.league().set(kPlayerSlots, slots);
  h_.league().set(league::champions_path(490), league::champions_for_queue());
  h_.league().set("/lol-lobby/v2/lobby", league::quick_play_lobby());
  start_when([](const State& s) { return s.lobby && s.lobby->quick_play; });

  const std::string middle =
      R"({"championId":103,"perks":"{\"perkIds\":[8112,8143,8138,8106,8226,8210,5008,5008,5001],\"perkStyle\":8100,\"perkSubStyle\":8200}","positionPreference":"MIDDLE","skinId":103015,"spell1":4,"spell2":14})";
  const std::string jungle_as_22 =
      R"({"championId":22,"perks":"","positionPreference":"JUNGLE","skinId":22000,"spell1":4,"spell2":11})";
  expect_outcome(SetSlotChampion{1, 22},
                 {{"GET", kPlayerSlots, ""}, {"PUT", kPlayerSlots, "[" + middle + "," + jungle_as_22 + "]"}}, "ok",
                 {kPlayerSlots});
}

TEST_F(CommandsEndToEnd, CommandOutOfPhaseIsRefusedFromThePublishedStateWithoutARequest) {
  start_when(led_flex_lobby);
  expect_outcome(AcceptReadyCheck{}, {}, "invalid_state: no ready check");
  expect_outcome(SelectChampion{7}, {}, "invalid_state: not in champ select");
}

}  // namespace
}  // namespace tarn::core::testing
