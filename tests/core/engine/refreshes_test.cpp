// The core's own fetches, handler by handler: what each stores, when it asks
// and what it logs when the League client fails it.
#include <gtest/gtest.h>

#include "common/log.hpp"
#include "core/raw/raw.hpp"
#include "core/raw/tracked_paths.hpp"
#include "core_fixture.hpp"
#include "support/league_fixtures.hpp"
#include "support/log_capture.hpp"

namespace tarn::core::testing {
namespace {

namespace league = tarn::testing::league;
using tarn::testing::respond;

// The lobby and carousel paths serve both as keys of the core's raw store and as routes of the
// fake client, so one constant keeps the two sides on the same resource. The session path is only
// a store key here.
const std::string kLobbyPath = "/lol-lobby/v2/lobby";
const std::string kCarouselPath = "/lol-champ-select/v1/skin-carousel-skins";
const std::string kSessionPath = "/lol-champ-select/v1/session";

// The core's lines but those of the name lookups that rebuilds start.
std::vector<std::string> refresh_lines(const tarn::testing::LogCapture& logs) {
  std::vector<std::string> lines;
  // The filter goes by how a line starts, and the order of the remaining lines is kept, so tests
  // can compare the whole list and catch an extra line as well as a missing one.
  for (auto& line : logs.messages("tarn_core")) {
    if (!line.starts_with("looking up summoner name") && !line.starts_with("summoner name lookup finished")) {
      lines.push_back(std::move(line));
    }
  }
  return lines;
}

// The search runs from the left: "a+b+c" gives "a", not "a+b". A text without a plus comes back
// whole, and a leading plus gives an empty text.
TEST(GameVersionTest, IsTheTextBeforeTheFirstPlus) {
  EXPECT_EQ(game_version_from("14.12.593.6924+branch.releases-14-12"), "14.12.593.6924");
  EXPECT_EQ(game_version_from("14.12.593.6924"), "14.12.593.6924");
  EXPECT_EQ(game_version_from("+x+y"), "");
  EXPECT_EQ(game_version_from("a+b+c"), "a");
}

TEST(PlayableIdsTest, KeepsUsablePositiveIdsAscendingWithRepeats) {
  auto champion = [](std::int32_t id, bool free, bool owned, bool rented, bool loyalty, bool xbox) {
    RawOwnedChampion c;
    c.id = id;
    c.free_to_play = free;
    c.ownership.owned = owned;
    c.ownership.rental.rented = rented;
    c.ownership.loyalty_reward = loyalty;
    c.ownership.xbox_gp_reward = xbox;
    return c;
  };
  // One champion for each ground of being playable, out of order: 103 owned, 1 free, 64 rented, 22
  // by loyalty, 9 by Xbox. 12 has no ground, and 0 and -1 are dropped whatever their flags say.
  const std::vector<RawOwnedChampion> list{
      champion(103, false, true, false, false, false), champion(1, true, false, false, false, false),
      champion(64, false, false, true, false, false),  champion(22, false, false, false, true, false),
      champion(9, false, false, false, false, true),   champion(12, false, false, false, false, false),
      champion(0, true, true, true, true, true),       champion(-1, true, false, false, false, false),
      champion(1, false, true, false, false, false),
  };
  // 1 appears twice because two records with that id qualify, one free and one owned; ids are
  // sorted but not made unique.
  EXPECT_EQ(playable_ids(list), (std::vector<std::int32_t>{1, 1, 9, 22, 64, 103}));
}

TEST(LobbyConversationTest, IsTheFirstWhoseIdStartsWithTheRoom) {
  // Two ids start with "room", and the later-sorting one comes first, so the result shows that
  // list order decides.
  const std::vector<RawConversation> conversations{{"other@x"}, {"room@party-2"}, {"room@party-1"}};
  EXPECT_EQ(lobby_conversation(conversations, "room"), "room@party-2");
  EXPECT_EQ(lobby_conversation(conversations, "none"), std::nullopt);
}

TEST(RefreshPlayableTest, AFailureWarnsEmptiesTheListAndStillRecordsTheKey) {
  tarn::testing::LogCapture logs;
  CoreOnFake fake;
  fake.core().raw.set(kLobbyPath, league::flex_lobby());
  // A list left from earlier makes the emptying visible; starting from an empty one would prove
  // nothing.
  fake.core().side.playable = {1, 2};
  fake.core().champions_dirty = true;
  fake.league().answer(league::champions_path(440), respond(500, R"({"message":"inventory down"})"));
  fake.run(refresh_playable(fake.core()));
  EXPECT_TRUE(fake.core().side.playable.empty());
  // The key is stored despite the failure, so on_lobby_changed sees a known pair and does not
  // raise the flag again for the same summoner and queue.
  EXPECT_EQ(fake.core().champions_key, (ChampionsKey{league::kLocalSummonerId, 440}));
  EXPECT_FALSE(fake.core().champions_dirty);
  EXPECT_EQ(refresh_lines(logs),
            std::vector<std::string>{"champions for queue 440: GET " + league::champions_path(440) +
                                     " returned 500: inventory down"});

  // A lobby without a queue: no request, no key.
  fake.lcu().clear_requests();
  fake.core().raw.set(kLobbyPath, league::custom_lobby());
  fake.core().champions_dirty = true;
  fake.run(refresh_playable(fake.core()));
  // The first half left a key for queue 440, so nullopt here means the run cleared it.
  EXPECT_EQ(fake.core().champions_key, std::nullopt);
  EXPECT_TRUE(fake.lcu().requests().empty());
}

TEST(LobbyChangedTest, RaisesTheChampionsFlagOnlyForANewPair) {
  CoreOnFake fake;
  fake.core().raw.set(kLobbyPath, league::flex_lobby());
  // The stored key equals the pair that the flex lobby gives, so the first call must leave the
  // champions flag down. The chat flag goes up even then, as it does not depend on the pair.
  fake.core().champions_key = ChampionsKey{league::kLocalSummonerId, 440};
  fake.run(on_lobby_changed(fake.core()));
  EXPECT_TRUE(fake.core().chat_dirty);
  EXPECT_FALSE(fake.core().champions_dirty) << "same summoner, same queue";

  fake.core().raw.set(kLobbyPath, league::quick_play_lobby());
  fake.run(on_lobby_changed(fake.core()));
  EXPECT_TRUE(fake.core().champions_dirty);
}

TEST(FollowUpTest, FailedFetchesWarnAndLeaveNothingStored) {
  tarn::testing::LogCapture logs;
  CoreOnFake fake;
  fake.core().raw.set(kLobbyPath, league::custom_lobby());
  fake.league().answer(std::string(kAvailableBotsPath), respond(503, R"({"message":"busy"})"));
  fake.run(refresh_available_bots(fake.core()));
  EXPECT_FALSE(fake.core().raw.contains(kAvailableBotsPath));

  // The session stays the same for both carousel runs below, so the champion does not change
  // between them.
  fake.core().raw.set(kSessionPath, league::draft_session(league::DraftStage::EnemyPick));
  fake.core().raw.set(kCarouselPath, league::skin_carousel());
  fake.league().answer(kCarouselPath, respond(500, R"({"message":"no skins"})"));
  fake.run(refresh_skin_carousel(fake.core()));
  EXPECT_FALSE(fake.core().raw.contains(kCarouselPath)) << "a failure removes the stored carousel";
  // The first failure already counts as the attempt for this champion: this run sends no request,
  // which is also why the log below holds one carousel line and not two.
  fake.run(refresh_skin_carousel(fake.core()));
  EXPECT_EQ(fake.league().gets(kCarouselPath), 1u) << "not retried while the champion stays";

  EXPECT_EQ(refresh_lines(logs),
            (std::vector<std::string>{"available bots: GET " + std::string(kAvailableBotsPath) + " returned 503: busy",
                                      "skin carousel: GET " + kCarouselPath + " returned 500: no skins"}));
}

TEST(ResyncLobbyTest, StoresTheLobbyAndLogsAFailureAtDebug) {
  tarn::testing::LogCapture logs;
  // The failure is logged at debug, so the level is lowered before the core runs.
  tarn::log::set_level_for_all(spdlog::level::debug);
  CoreOnFake fake;
  fake.core().raw.set(kLobbyPath, league::flex_lobby());
  fake.league().set(kLobbyPath, league::flex_lobby(2));
  fake.run(resync_lobby(fake.core()));
  EXPECT_EQ(fake.core().raw.get<RawLobby>(kLobbyPath)->members.size(), 2u);
  // The resync reaches the built state too, not just the raw store: both show the two members the
  // client now serves.
  EXPECT_EQ(fake.parts().state.borrow()->lobby->members.size(), 2u);

  fake.league().remove(kLobbyPath);
  fake.run(resync_lobby(fake.core()));
  EXPECT_TRUE(fake.core().raw.contains(kLobbyPath)) << "a 404 keeps the stored lobby";
  fake.league().answer(kLobbyPath, respond(500, R"({"message":"later"})"));
  fake.run(resync_lobby(fake.core()));
  // Two of the three resyncs failed, but only the 500 left a line; the 404 is passed over in
  // silence.
  EXPECT_EQ(refresh_lines(logs),
            std::vector<std::string>{"lobby resync: GET " + kLobbyPath + " returned 500: later"});
}

}  // namespace
}  // namespace tarn::core::testing
