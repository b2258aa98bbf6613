// Which summoners are looked up, how a found summoner is named, and the
// lookup's log lines.
#include <gtest/gtest.h>

#include "common/log.hpp"
#include "core_fixture.hpp"
#include "support/league_fixtures.hpp"
#include "support/log_capture.hpp"

namespace tarn::core::testing {
namespace {

namespace league = tarn::testing::league;
using tarn::testing::respond;

Member member(std::uint64_t id, std::string name, bool bot = false) {
  Member m;
  m.summoner_id = id;
  m.name = std::move(name);
  m.is_bot = bot;
  return m;
}

// The name stays optional because the two empty cases differ: nullopt means unnamed and is looked
// up, while an empty string counts as a name that is present.
Player player(std::uint64_t id, std::optional<std::string> name) {
  Player p;
  p.summoner_id = id;
  p.name = std::move(name);
  return p;
}

Message message(std::uint64_t id, std::string from, bool system = false) {
  Message m;
  m.sender_id = id;
  m.from = std::move(from);
  m.system = system;
  return m;
}

TEST(CollectUnnamedSummonersTest, TakesEachPartInOrderAndDropsOnlyAdjacentRepeats) {
  State state;
  state.lobby = Lobby{};
  // Of these five only 1 and 4 qualify: 2 has a name, 3 is a bot and 0 is no usable id.
  state.lobby->members = {member(1, ""), member(2, "Named"), member(3, "", true), member(0, ""), member(4, "")};
  state.champ_select = ChampSelect{};
  state.champ_select->my_team = {player(4, std::nullopt), player(5, std::string()), player(6, std::nullopt)};
  state.champ_select->their_team = {player(7, std::nullopt)};
  SentInvite sent;
  sent.summoner_id = 8;
  state.lobby->invitations = {sent};
  // The first sender repeats the invitation's 8 and directly follows it in the collected list, so
  // it is dropped even though the two come from different parts.
  state.chat.room = Conversation{"room", {message(8, ""), message(9, "", true), message(1, ""), message(10, "Named")}};
  Invitation invite;
  invite.from_summoner_id = 11;
  state.invites = {invite};

  // 4 is shown twice in a row (member, then player) and collected once; 8
  // likewise; 1 comes back further on and stays. Bots, system messages,
  // the id 0 and a present but empty player name are not collected.
  EXPECT_EQ(collect_unnamed_summoners(state), (std::vector<std::uint64_t>{1, 4, 6, 7, 8, 1, 11}));
  // With no lobby, champion select or chat room present, each part must be skipped without being
  // dereferenced.
  EXPECT_TRUE(collect_unnamed_summoners(State{}).empty());
}

TEST(SummonerDisplayNameTest, NamesFromGameNameAndTagLine) {
  struct Case {
    const char* game_name;
    const char* tag_line;
    std::optional<std::string> name;
  };
  // The game name decides: without it there is no name, even when a tag line is given. The
  // separator appears only when both parts are there.
  const Case cases[] = {{"A", "", "A"}, {"", "B", std::nullopt}, {"Kestrel", "0451", "Kestrel#0451"}, {"", "", std::nullopt}};
  for (const auto& c : cases) {
    EXPECT_EQ(summoner_display_name(RawSummoner{c.game_name, c.tag_line}), c.name) << c.game_name << "#" << c.tag_line;
  }
}

TEST(LookupSummonerNameTest, ReportsOnePairPerLookupAndLogsTheOutcome) {
  struct Case {
    const char* name;
    tarn::testing::FakeAnswer answer;
    std::optional<std::string> found;
    std::vector<std::string> lines;
  };
  const std::string path = league::summoner_path(77);
  // A 404 is an ordinary answer, nobody found, and logs no error. A 500 or a body of the wrong
  // shape logs its cause first, then the same closing line with found=false.
  const std::vector<Case> cases{
      {"found", respond(200, league::summoner(77, "Mirelle", "EUW").dump()), "Mirelle#EUW",
       {"summoner name lookup finished id=77 found=true"}},
      {"404", respond(404, R"({"message":"not found"})"), std::nullopt, {"summoner name lookup finished id=77 found=false"}},
      {"refused", respond(500, R"({"message":"boom"})"), std::nullopt,
       {"summoner 77: GET " + path + " returned 500: boom", "summoner name lookup finished id=77 found=false"}},
      {"wrong shape", respond(200, R"("nobody")"), std::nullopt,
       {R"(summoner 77: json: invalid type: string "nobody", expected struct RawSummoner)",
        "summoner name lookup finished id=77 found=false"}},
  };
  for (const auto& c : cases) {
    // A new capture and a new fake for each case, so that lines and answers of one case cannot
    // show up in the next.
    tarn::testing::LogCapture logs;
    // Lowered so that lines at debug level are not filtered out before the capture sees them.
    tarn::log::set_level_for_all(spdlog::level::debug);
    CoreOnFake fake;
    fake.league().answer(path, c.answer);
    // The handler runs to its end here, so the pair is already in the channel and try_receive
    // needs no wait.
    fake.run(lookup_summoner_name(*fake.core().client, fake.core().names_tx, 77));
    auto received = fake.parts().names.try_receive();
    ASSERT_EQ(received.status, ReceiveStatus::received) << c.name;
    // A failed lookup reports its id too, with an empty name, so whoever receives the pair learns
    // that the lookup is over.
    EXPECT_EQ(*received.value, (SummonerName{77, c.found})) << c.name;
    EXPECT_EQ(logs.messages("tarn_core"), c.lines) << c.name;
  }
}

TEST(NameLookupsTest, StartOncePerIdAndOnlyWithAClient) {
  tarn::testing::LogCapture logs;
  tarn::log::set_level_for_all(spdlog::level::debug);
  CoreOnFake fake;
  State state;
  state.lobby = Lobby{};
  state.lobby->members = {member(5, ""), member(6, "")};

  auto client = std::move(fake.core().client);
  // Makes sure that the core has no client, whatever the move above left behind in the member.
  fake.core().client.reset();
  start_name_lookups(fake.core(), state);
  EXPECT_TRUE(fake.core().pending_names.empty()) << "no lookup without a client";

  fake.core().client = std::move(client);
  start_name_lookups(fake.core(), state);
  // The second call sees the same State with both names still missing. The ids of the first call
  // are remembered, so the log shows one line per id, not two.
  start_name_lookups(fake.core(), state);
  EXPECT_EQ(logs.messages("tarn_core"),
            (std::vector<std::string>{"looking up summoner name id=5", "looking up summoner name id=6"}));
  // The core starts its tasks on the fixture's io_context, which nothing has run so far. An empty
  // handler drives it, so that both lookups get to send their requests.
  fake.run([]() -> boost::asio::awaitable<void> { co_return; }());
  EXPECT_TRUE(fake.lcu().wait_for_requests(2));
}

TEST(NameLookupsTest, AFoundNameFillsTheViewAndAMissingOneChangesNothing) {
  CoreOnFake fake;
  fake.league().set("/lol-lobby/v2/lobby", league::flex_lobby());
  // The lobby is put straight into the raw values, without a snapshot or a publication, so the
  // state receiver has seen no change when the first name arrives.
  fake.core().raw.set("/lol-lobby/v2/lobby", league::flex_lobby());
  // An empty result is neither stored nor published; the member just stays unnamed.
  on_summoner_name(fake.core(), SummonerName{2345678905, std::nullopt});
  EXPECT_FALSE(fake.parts().state.has_changed());
  EXPECT_TRUE(fake.core().side.names.empty());

  // A found name is kept in the core's side data and the State is built and published again, with
  // the name filled in for the member at index 4.
  on_summoner_name(fake.core(), SummonerName{2345678905, "Mirelle#EUW"});
  ASSERT_TRUE(fake.parts().state.has_changed());
  EXPECT_EQ(fake.parts().state.borrow()->lobby->members[4].name, "Mirelle#EUW");
}

}  // namespace
}  // namespace tarn::core::testing
