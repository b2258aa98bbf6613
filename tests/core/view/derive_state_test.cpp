// derive_state as a whole (no client, an empty store, one filled store) and
// the small slices: phase, queues, received invitations, search, ready check,
// rune pages and the game.
#include <gtest/gtest.h>

#include "core/raw/tracked_paths.hpp"
#include "derive_support.hpp"
#include "support/league_fixtures.hpp"
#include "support/log_capture.hpp"

namespace tarn::core {
namespace {

namespace league = tarn::testing::league;
using testing::connected_side;
using testing::device_json;
using testing::json_of;
using testing::store_of;

// Shortens the common case of a few stored values and a connected client. Paths that are not
// listed stay unset in the store.
State derive(std::initializer_list<testing::Stored> values, const SideData& side = connected_side()) {
  return derive_state(store_of(values), side);
}

// Without a connection nothing may be shown, even when the store and the side data still hold
// values from before. The derived state has to equal a default State in every field, including
// those fed by the side data.
TEST(DeriveState, WithoutAClientTheEmptyStateAndNothingRead) {
  SideData side = connected_side();
  // Everything else in the side data stays filled. This line alone decides that the playable list
  // and the connected chat set below do not appear in the result.
  side.connection.reset();
  side.playable = {1, 2};
  side.chat.session_state = "connected";
  // Values of the wrong shape would be reported if anything were read.
  tarn::testing::LogCapture log;
  const State state = derive({{paths::kPhase, league::gameflow_phase("ChampSelect")},
                              {paths::kLobby, json::Value("not a lobby")},
                              {paths::kChampSelect, json::Value(5)},
                              {paths::kQueues, league::game_queues()}},
                             side);
  EXPECT_EQ(state, State{});
  // An empty log proves that derivation stops before it looks at the store: the text stored as
  // lobby and the number stored as champion select would each have caused a warning on reading.
  EXPECT_TRUE(log.lines().empty());
  // Pins what a device receives while no client runs. Absent parts are written as null and empty
  // lists as [], so the set of keys does not depend on the state. The connection object carries
  // only its status here.
  EXPECT_EQ(to_json(state),
            R"({"connection":{"status":"disconnected"},"phase":"None","queues":[],"lobby":null,"search":null,)"
            R"("ready_check":null,"champ_select":null,"runes":null,"game":null,)"
            R"("chat":{"status":"disconnected","room":null},"friends":[],"playable":[],"invites":[]})");
}

// A connected client whose values have not arrived yet gives the same defaults as no client, apart
// from the connection. The chat is still disconnected because its status depends on the chat
// session and not on the client connection.
TEST(DeriveState, ConnectedWithAnEmptyStore) {
  SideData side = connected_side();
  // The locale can be unknown while the client is connected. It is then sent as null and the key
  // is kept, unlike in the disconnected form, which has no such key.
  side.connection->locale.reset();
  const State state = derive_state(RawStore{}, side);
  EXPECT_EQ(to_json(state),
            R"({"connection":{"status":"connected","locale":null,"region":"EUW","game_version":"14.11.589.9418"},)"
            R"("phase":"None","queues":[],"lobby":null,"search":null,"ready_check":null,"champ_select":null,)"
            R"("runes":null,"game":null,"chat":{"status":"disconnected","room":null},"friends":[],"playable":[],)"
            R"("invites":[]})");
}

// Separates two kinds of failure. A missing phase or a value that is not text gives None, while a
// text that is not a known phase gives Unknown. Matching is exact, so "lobby" in lower case is
// Unknown as well.
TEST(DeriveState, Phase) {
  struct Case {
    std::optional<json::Value> stored;
    Phase expected;
  };
  const Case cases[] = {
      {std::nullopt, Phase::None},
      {json::Value("ChampSelect"), Phase::ChampSelect},
      {json::Value("Unknown"), Phase::Unknown},
      {json::Value("lobby"), Phase::Unknown},
      {json::Value(""), Phase::Unknown},
      {json::Value(3), Phase::None},  // not a phase at all: absent, with the store's warning
  };
  for (const Case& c : cases) {
    RawStore raw;
    // An unset path and a stored value are different inputs, so the store is left empty for the
    // first case and not filled with a null.
    if (c.stored) raw.set(paths::kPhase, *c.stored);
    EXPECT_EQ(derive_state(raw, connected_side()).phase, c.expected) << (c.stored ? json::dump(*c.stored) : "");
  }
}

// The queues come out ordered by id, from 0 for the custom game up to 830. Each one carries the
// few fields a device needs to offer it, so the filter fields such as the availability do not
// appear in the output.
TEST(DeriveState, QueuesOfferedForLobbies) {
  const State state = derive({{paths::kQueues, league::game_queues()}});
  EXPECT_EQ(device_json(state.queues),
            R"([{"id":0,"name":"Custom game","map_id":11,"game_mode":"CLASSIC","category":"Custom","is_ranked":false,)"
            R"("players_per_team":5},)"
            R"({"id":420,"name":"5v5 Ranked Solo","map_id":11,"game_mode":"CLASSIC","category":"PvP","is_ranked":true,)"
            R"("players_per_team":5},)"
            R"({"id":440,"name":"5v5 Ranked Flex","map_id":11,"game_mode":"CLASSIC","category":"PvP","is_ranked":true,)"
            R"("players_per_team":5},)"
            R"({"id":450,"name":"ARAM","map_id":12,"game_mode":"ARAM","category":"PvP","is_ranked":false,)"
            R"("players_per_team":5},)"
            R"({"id":490,"name":"Quickplay","map_id":11,"game_mode":"CLASSIC","category":"PvP","is_ranked":false,)"
            R"("players_per_team":5},)"
            R"({"id":830,"name":"Co-op vs. AI Intro","map_id":11,"game_mode":"CLASSIC","category":"VersusAi",)"
            R"("is_ranked":false,"players_per_team":5}])");
}

TEST(DeriveState, QueueFilter) {
  struct Case {
    const char* what;
    const char* queue;
    bool listed;
  };
  // A queue passes with a category of exactly PvP, VersusAi or Custom, with the availability
  // "Available" and without being hidden. Visibility counts against it only when it is explicitly
  // false, so a missing or null value passes. Game modes are refused by how they begin, as
  // "TFT_TURBO" and "TUTORIAL_MODULE_2" show, and with case, which lets "tft" through.
  const Case cases[] = {
      {"visibility not said", R"({"category":"PvP","queueAvailability":"Available","gameMode":"CLASSIC"})", true},
      {"visible null", R"({"category":"PvP","queueAvailability":"Available","isVisible":null})", true},
      {"hidden", R"({"category":"PvP","queueAvailability":"Available","isVisible":false})", false},
      {"category in lower case", R"({"category":"pvp","queueAvailability":"Available"})", false},
      {"another category", R"({"category":"Alpha","queueAvailability":"Available"})", false},
      {"not available", R"({"category":"VersusAi","queueAvailability":"PlatformDisabled"})", false},
      {"no availability", R"({"category":"Custom"})", false},
      {"TFT", R"({"category":"PvP","queueAvailability":"Available","gameMode":"TFT"})", false},
      {"a longer TFT mode", R"({"category":"PvP","queueAvailability":"Available","gameMode":"TFT_TURBO"})", false},
      {"tutorial", R"({"category":"VersusAi","queueAvailability":"Available","gameMode":"TUTORIAL_MODULE_2"})",
       false},
      {"tft in lower case", R"({"category":"PvP","queueAvailability":"Available","gameMode":"tft"})", true},
  };
  for (const Case& c : cases) {
    // The path holds a list, so the single queue is wrapped in brackets. An entry that is refused
    // must leave an empty list and not affect how the value is read.
    const State state = derive({{paths::kQueues, json_of(std::string("[") + c.queue + "]")}});
    EXPECT_EQ(state.queues.size(), c.listed ? 1u : 0u) << c.what;
  }
}

// Both queues with id 420 move ahead of 450, but "z" stays before "a" as in the input. Sorting by
// name within an id, or a sort that is not stable, could swap them.
TEST(DeriveState, QueuesWithEqualIdsKeepTheirOrder) {
  const State state = derive({{paths::kQueues, json_of(R"([
      {"id":450,"name":"b","category":"PvP","queueAvailability":"Available"},
      {"id":420,"name":"z","category":"PvP","queueAvailability":"Available"},
      {"id":420,"name":"a","category":"PvP","queueAvailability":"Available"}])")}});
  ASSERT_EQ(state.queues.size(), 3u);
  EXPECT_EQ(state.queues[0].name, "z");
  EXPECT_EQ(state.queues[1].name, "a");
  EXPECT_EQ(state.queues[2].name, "b");
}

// An invitation is listed when it has an id and its state is Pending. The sender's name comes from
// the invitation, then from the name cache, and is empty when neither has it.
TEST(DeriveState, ReceivedInvitations) {
  SideData side = connected_side();
  side.names[2345678912] = "Cached#EUW";
  json::Value invitations = league::received_invitations();
  // Four entries join the fixture's list, each aimed at one rule. The one with an empty id is
  // dropped, x1 gets its name from the cache, x2 has no name anywhere but is still listed, and x3
  // is dropped because a missing state is not Pending.
  invitations.push_back(json_of(R"({"invitationId":"","state":"Pending","fromSummonerId":1})"));
  invitations.push_back(json_of(R"({"invitationId":"x1","state":"Pending","fromSummonerId":2345678912})"));
  invitations.push_back(json_of(R"({"invitationId":"x2","state":"Pending","fromSummonerId":2345678913})"));
  invitations.push_back(json_of(R"({"invitationId":"x3","fromSummonerName":"No State"})"));
  const State state = derive({{paths::kReceivedInvitations, invitations}}, side);
  // The entries x1 and x2 carry no game details and no permission, so they show queue 0, an empty
  // mode and can_accept false. A missing permission is thus read as a refusal.
  EXPECT_EQ(device_json(state.invites),
            R"([{"id":"8a7b6c5d-4e3f-4a1b-9c8d-7e6f5a4b3c2d","from_summoner_id":2345678910,"from":"Brightwater#EUW",)"
            R"("queue_id":450,"game_mode":"ARAM","can_accept":true},)"
            R"({"id":"x1","from_summoner_id":2345678912,"from":"Cached#EUW","queue_id":0,"game_mode":"",)"
            R"("can_accept":false},)"
            R"({"id":"x2","from_summoner_id":2345678913,"from":"","queue_id":0,"game_mode":"","can_accept":false}])");
}

// Each case stores one of the two values and checks both results, so a search must not produce a
// ready check or the other way round. Both parts exist only while they are under way and are null
// otherwise.
TEST(DeriveState, SearchAndReadyCheck) {
  struct Case {
    const char* what;
    std::string_view path;
    json::Value value;
    const char* search;
    const char* ready_check;
  };
  // Each variant changes one key of a fresh fixture, so the remaining fields stay valid and the
  // changed key alone explains a different result.
  json::Value found = league::matchmaking_search();
  found["searchState"] = "Found";
  json::Value accepted = league::ready_check();
  accepted["playerResponse"] = "Accepted";
  json::Value lower_case = league::ready_check();
  lower_case["playerResponse"] = "accepted";
  json::Value everyone_ready = league::ready_check();
  everyone_ready["state"] = "EveryoneReady";
  // A search is shown only in the state "Searching", so a found match or a missing state hides it.
  // Missing low-priority data means a penalty of 0. The player's response is matched with case,
  // and "accepted" in lower case reads as no answer. Whole numbers such as 60 and 9 are sent as
  // 60.0 and 9.0 because these fields are floating point.
  const Case cases[] = {
      {"searching", paths::kSearch, league::matchmaking_search(),
       R"({"time_in_queue_s":41.0,"estimated_s":93.75,"penalty_s":120.5})", "null"},
      {"a search that found a match", paths::kSearch, found, "null", "null"},
      {"a search without low-priority data", paths::kSearch,
       json_of(R"({"searchState":"Searching","timeInQueue":2.5,"estimatedQueueTime":60})"),
       R"({"time_in_queue_s":2.5,"estimated_s":60.0,"penalty_s":0.0})", "null"},
      {"a search without a state", paths::kSearch, json_of(R"({"timeInQueue":2.5})"), "null", "null"},
      {"a ready check not answered", paths::kReadyCheck, league::ready_check(), "null",
       R"({"response":"none","elapsed_s":3.0})"},
      {"accepted", paths::kReadyCheck, accepted, "null", R"({"response":"accepted","elapsed_s":3.0})"},
      {"accepted in lower case", paths::kReadyCheck, lower_case, "null", R"({"response":"none","elapsed_s":3.0})"},
      {"declined", paths::kReadyCheck, json_of(R"({"state":"InProgress","playerResponse":"Declined","timer":9})"),
       "null", R"({"response":"declined","elapsed_s":9.0})"},
      {"a ready check that is over", paths::kReadyCheck, everyone_ready, "null", "null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const State state = derive({{c.path, c.value}});
    EXPECT_EQ(device_json(state.search), c.search);
    EXPECT_EQ(device_json(state.ready_check), c.ready_check);
  }
}

// The rune part joins two store values: the list of pages and the page in use. The list decides
// whether the part exists, and the current page only adds its id.
TEST(DeriveState, RunePages) {
  const State state = derive({{paths::kRunePages, league::rune_pages()},
                              {paths::kCurrentRunePage, league::current_rune_page()}});
  ASSERT_TRUE(state.runes);
  EXPECT_EQ(state.runes->current_id, 1912345679);
  ASSERT_EQ(state.runes->pages.size(), 3u);
  EXPECT_EQ(device_json(state.runes->pages[0]),
            R"({"id":1912345678,"name":"Electrocute Mid","primary_style":8100,"sub_style":8200,)"
            R"("perks":[8112,8143,8138,8106,8226,8210,5008,5008,5001],"editable":true})");
  // The third page cannot be edited and is still listed, so a device has to look at the flag
  // before it offers changes.
  EXPECT_FALSE(state.runes->pages[2].editable);

  struct Case {
    const char* what;
    std::optional<json::Value> pages;
    std::optional<json::Value> current;
    const char* expected;
  };
  // Without a current page the pages are shown with a null current_id, but a current page alone
  // gives no rune part. The page id may be negative and is kept. Style and perk ids must fit in
  // unsigned 32 bits: -1, -8 and 4294967296 become 0. A perk that does not fit is replaced where
  // it stands and not removed, so the other perks keep their slots and the list still has four
  // entries.
  const Case cases[] = {
      {"pages without a current page", json_of(R"([{"id":1,"name":"A"}])"), std::nullopt,
       R"({"current_id":null,"pages":[{"id":1,"name":"A","primary_style":0,"sub_style":0,"perks":[],"editable":false}]})"},
      {"a current page without pages", std::nullopt, json_of(R"({"id":1})"), "null"},
      {"ids outside 32 bits", json_of(R"([{"id":-4,"primaryStyleId":-1,"subStyleId":4294967296,
                                            "selectedPerkIds":[8112,4294967296,8139,-8]}])"),
       json_of(R"({"id":-4})"),
       R"({"current_id":-4,"pages":[{"id":-4,"name":"","primary_style":0,"sub_style":0,"perks":[8112,0,8139,0],)"
       R"("editable":false}]})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Filled by hand because each value may be missing, and a missing one must leave its path
    // unset.
    RawStore raw;
    if (c.pages) raw.set(paths::kRunePages, *c.pages);
    if (c.current) raw.set(paths::kCurrentRunePage, *c.current);
    EXPECT_EQ(device_json(derive_state(raw, connected_side()).runes), c.expected);
  }
}

// A game is shown in the phases GameStart, InProgress and Reconnect, and only with a stored
// session. The session gives the queue, map and mode, and the side data gives the clock.
TEST(DeriveState, GameOnlyWhileOneRuns) {
  struct Case {
    const char* phase;
    std::optional<double> game_time;
    const char* expected;
  };
  // A missing clock does not hide the game: at GameStart the time is null while the rest is shown.
  // The reverse holds as well, since at EndOfGame a time of 754.25 is still present and the
  // session is still stored, yet the phase rules the game out.
  const Case cases[] = {
      {"GameStart", std::nullopt, R"({"queue_id":440,"map_id":11,"game_mode":"CLASSIC","game_time_s":null})"},
      {"InProgress", 754.25, R"({"queue_id":440,"map_id":11,"game_mode":"CLASSIC","game_time_s":754.25})"},
      {"Reconnect", 12.0, R"({"queue_id":440,"map_id":11,"game_mode":"CLASSIC","game_time_s":12.0})"},
      {"EndOfGame", 754.25, "null"},
      {"WaitingForStats", std::nullopt, "null"},
      {"ChampSelect", std::nullopt, "null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.phase);
    SideData side = connected_side();
    side.game_time = c.game_time;
    const State state =
        derive({{paths::kPhase, league::gameflow_phase(c.phase)}, {paths::kGameflowSession, league::gameflow_session(440)}},
               side);
    EXPECT_EQ(device_json(state.game), c.expected);
  }
  // The phase alone is not enough, because the queue, map and mode would have no source.
  EXPECT_FALSE(derive({{paths::kPhase, league::gameflow_phase("InProgress")}}).game) << "no session";
}

// Text from the client may contain bytes that are not valid UTF-8. They pass through the
// derivation unchanged and are replaced only when the state is written as JSON, so names can still
// be compared byte for byte inside the core.
TEST(DeriveState, InvalidUtf8ReachesDevicesAsValidJson) {
  json::Value lobby = league::flex_lobby(2);
  // The byte 0xff can never occur in UTF-8. The escape ends before "trel" because t is not a
  // hexadecimal digit. The tag line below is a lead byte whose second byte is missing, so both
  // halves of the joined name are damaged.
  lobby["members"][1]["gameName"] = std::string("Kes\xfftrel");
  lobby["members"][1]["tagLine"] = std::string("\xc3");
  SideData side = connected_side();
  side.chat.session_state = "loaded";
  // The room id has to match the lobby, otherwise no room would be derived and the damaged message
  // would never reach the output.
  side.chat.room_id = league::kLobbyChatRoom;
  // The message has its own damaged id and body, and it borrows the member's puuid so that its
  // sender gets the damaged name from the lobby. The sender id is 0, which leaves the puuid as the
  // only way to find that name.
  side.chat.messages = {RawMessage{.id = "\xed\xa0\x80", .type = "groupchat", .from_summoner_id = 0,
                                   .from_puuid = lobby["members"][1]["puuid"].get<std::string>(),
                                   .body = "gg \xf0\x9f", .timestamp = "t"}};
  const State state = derive_state(store_of({{paths::kLobby, lobby}}), side);
  ASSERT_TRUE(state.lobby);
  EXPECT_EQ(state.lobby->members[1].name, "Kes\xfftrel#\xc3") << "the client's bytes are kept in the view";
  ASSERT_TRUE(state.chat.room);
  EXPECT_EQ(state.chat.room->messages[0].from, "Kes\xfftrel#\xc3");
  // Parsing the output again is the actual proof that it is valid JSON. The checks below then read
  // the replaced text as a device would.
  const auto sent = json::parse(to_json(state));
  ASSERT_TRUE(sent) << sent.error().reason;
  EXPECT_EQ((*sent)["lobby"]["members"][1]["name"], "Kes\uFFFDtrel#\uFFFD");
  // The body ends in the first two bytes of a four-byte character. This unfinished sequence
  // becomes a single U+FFFD, not one for each byte.
  EXPECT_EQ((*sent)["chat"]["room"]["messages"][0]["body"], "gg \uFFFD");
}

// One store holding every watched value of a client in champion select,
// with chat, friends, the playable list and the name cache beside it.
struct FilledCore {
  RawStore raw;
  // Starts connected, since without a connection everything put into the store below would be
  // ignored.
  SideData side = connected_side();

  // The values are chosen to fit together: the chat room belongs to the stored lobby, and the
  // local player of the lobby also sits in the draft. The search and the ready check are present
  // at the same time as champion select, so the result also shows that these parts do not depend
  // on the phase.
  FilledCore() {
    raw = store_of({{paths::kPhase, league::gameflow_phase("ChampSelect")},
                    {paths::kGameflowSession, league::gameflow_session(440)},
                    {paths::kQueues, league::game_queues()},
                    {paths::kLobby, league::flex_lobby(2)},
                    {paths::kReceivedInvitations, league::received_invitations()},
                    {paths::kSearch, league::matchmaking_search()},
                    {paths::kReadyCheck, league::ready_check()},
                    {paths::kChampSelect, league::draft_session(league::DraftStage::LocalPick)},
                    {paths::kSkinCarousel, league::skin_carousel()},
                    {paths::kPickable, league::champion_ids({103, 266})},
                    {paths::kBannable, league::champion_ids({})},
                    {paths::kDisabled, league::champion_ids({950})},
                    {paths::kRunePages, league::rune_pages()},
                    {paths::kCurrentRunePage, league::current_rune_page()},
                    {"/lol-champions/v1/owned-champions-minimal", json_of(R"([{"id":103}])")}});
    side.game_time = 1.5;  // not shown outside a game
    // The session state and the room id are both needed for the chat part. The first gives the
    // status, and the second has to belong to the lobby stored above before the messages are
    // shown.
    side.chat.session_state = "connected";
    side.chat.room_id = league::kLobbyChatRoom;
    side.chat.messages = testing::read_list<RawMessage>(league::lobby_messages(3));
    // Six friends are just enough to include one who is offline, which leaves five in the result.
    side.chat.friends = testing::read_list<RawFriend>(league::friends(6));
    // The playable list is taken from here and not from the store. The owned champions stored
    // above contain only 103, while the derived list has 103 and 266.
    side.playable = {103, 266};
    // This player is not in the two-member lobby but sits in the draft, so the cached name shows
    // up in the champion select team.
    side.names[2345678905] = "Cached#EUW";
  }
};

// Looks at the parts one at a time, so a failure names the part that changed. The comparison of
// the complete JSON is harder to read when it fails.
TEST(DeriveState, FullStateFieldByField) {
  // The core is const, so a derivation cannot alter its inputs, and the second call at the end
  // really starts from the same values.
  const FilledCore core;
  const State state = derive_state(core.raw, core.side);

  EXPECT_TRUE(state.connection.connected());
  EXPECT_EQ(state.phase, Phase::ChampSelect);
  EXPECT_EQ(state.queues.size(), 6u);
  ASSERT_TRUE(state.lobby);
  EXPECT_EQ(state.lobby->members.size(), 2u);
  EXPECT_EQ(state.lobby->invitations.size(), 2u);
  EXPECT_EQ(state.invites.size(), 1u);
  ASSERT_TRUE(state.search);
  EXPECT_EQ(state.search->penalty_s, 120.5);
  ASSERT_TRUE(state.ready_check);
  ASSERT_TRUE(state.champ_select);
  // The draft fixture is at the local player's pick, so the current action is a pick that is in
  // progress and already carries champion 103.
  EXPECT_EQ(state.champ_select->current_action, (Action{15, ActionKind::Pick, 103, true}));
  EXPECT_EQ(state.champ_select->my_team.size(), 5u);
  EXPECT_EQ(state.champ_select->skins.size(), 2u);
  ASSERT_TRUE(state.runes);
  EXPECT_EQ(state.runes->current_id, 1912345679);
  // The gameflow session is stored and a game time is set, so only the phase ChampSelect keeps the
  // game out.
  EXPECT_FALSE(state.game) << "no game during champion select";
  EXPECT_EQ(state.chat.status, ChatStatus::Connected);
  ASSERT_TRUE(state.chat.room);
  EXPECT_EQ(state.chat.room->messages.size(), 3u);
  EXPECT_EQ(state.friends.size(), 5u) << "the offline friend is not listed";
  // The order is that of the side data, without any filtering by the pickable or disabled
  // champions of the draft.
  EXPECT_EQ(state.playable, (std::vector<std::int32_t>{103, 266}));

  // Deterministic: the same inputs give an equal State.
  EXPECT_EQ(derive_state(core.raw, core.side), state);
}

// Pins the complete output for a device, including key order, null for absent parts and the number
// format. A renamed, added or moved field anywhere in the state fails here, which makes this the
// check to update together with a deliberate format change.
TEST(DeriveState, FullStateAsDeviceJson) {
  const FilledCore core;
  // The raw strings use the delimiter j because the text contains a closing bracket followed by a
  // quote, as in "(Ruby)", which would end a plain raw string too early. In the expected text,
  // opponents have a null name, while a friend or chat sender whose name is unknown has an empty
  // one. The third chat message stays unnamed although the same summoner id is named in the draft,
  // so chat names do not come from champion select. Friends are ordered by availability before
  // name, which puts "zed main#EUW" ahead of "alice".
  EXPECT_EQ(to_json(derive_state(core.raw, core.side)),
            R"j({"connection":{"status":"connected","locale":"en_GB","region":"EUW",)j"
            R"j("game_version":"14.11.589.9418"},"phase":"ChampSelect","queues":[{"id":0,"name":"Custom game",)j"
            R"j("map_id":11,"game_mode":"CLASSIC","category":"Custom","is_ranked":false,"players_per_team":5},)j"
            R"j({"id":420,"name":"5v5 Ranked Solo","map_id":11,"game_mode":"CLASSIC","category":"PvP",)j"
            R"j("is_ranked":true,"players_per_team":5},{"id":440,"name":"5v5 Ranked Flex","map_id":11,)j"
            R"j("game_mode":"CLASSIC","category":"PvP","is_ranked":true,"players_per_team":5},{"id":450,)j"
            R"j("name":"ARAM","map_id":12,"game_mode":"ARAM","category":"PvP","is_ranked":false,)j"
            R"j("players_per_team":5},{"id":490,"name":"Quickplay","map_id":11,"game_mode":"CLASSIC",)j"
            R"j("category":"PvP","is_ranked":false,"players_per_team":5},{"id":830,"name":"Co-op vs. AI Intro",)j"
            R"j("map_id":11,"game_mode":"CLASSIC","category":"VersusAi","is_ranked":false,"players_per_team":5}],)j"
            R"j("lobby":{"queue_id":440,"map_id":11,"game_mode":"CLASSIC","is_custom":false,"show_positions":true,)j"
            R"j("can_start":true,"max_size":5,"members":[{"summoner_id":2345678901,)j"
            R"j("puuid":"5f1c3a8e-2b7d-5e4f-9c6a-0d1e2f3a4b5c","name":"Nightbloom#EUW","is_local":true,)j"
            R"j("is_leader":true,"is_bot":false,"ready":true,"first_position":"middle","second_position":"utility",)j"
            R"j("can_invite":true,"subteam":0,"bot":null},{"summoner_id":2345678902,)j"
            R"j("puuid":"3c5a7e93-1d2e-5f3a-8b4c-000000700002","name":"Kestrel#0451","is_local":false,)j"
            R"j("is_leader":false,"is_bot":false,"ready":true,"first_position":"jungle","second_position":"top",)j"
            R"j("can_invite":true,"subteam":0,"bot":null}],"quick_play":false,"my_slots":[],)j"
            R"j("invitations":[{"puuid":"3c5a7e97-1d2e-5f3a-8b4c-000000700006","summoner_id":2345678906,"name":"",)j"
            R"j("state":"pending"},{"puuid":"3c5a7e98-1d2e-5f3a-8b4c-000000700007","summoner_id":2345678907,)j"
            R"j("name":"Former Name","state":"declined"}],"can_invite":true,"restrictions":["QueueDisabled"],)j"
            R"j("scarce_positions":["utility","jungle"],"party_type":"open","is_leader":true,)j"
            R"j("can_change_queue":true,"custom":null},"search":{"time_in_queue_s":41.0,"estimated_s":93.75,)j"
            R"j("penalty_s":120.5},"ready_check":{"response":"none","elapsed_s":3.0},"champ_select":{"queue_id":440,)j"
            R"j("game_mode":"CLASSIC","is_custom":false,"phase":"ban_pick","time_left_ms":29893,"local_cell":2,)j"
            R"j("my_team":[{"cell_id":0,"summoner_id":2345678904,"name":"salt lamp","champion_id":266,)j"
            R"j("pick_intent":0,"assigned_position":"top","spell1":4,"spell2":14,"skin_id":266000,"is_local":false,)j"
            R"j("activity":"done"},{"cell_id":1,"summoner_id":2345678905,"name":"Cached#EUW","champion_id":64,)j"
            R"j("pick_intent":0,"assigned_position":"jungle","spell1":4,"spell2":11,"skin_id":64000,)j"
            R"j("is_local":false,"activity":"picking"},{"cell_id":2,"summoner_id":2345678901,)j"
            R"j("name":"Nightbloom#EUW","champion_id":103,"pick_intent":0,"assigned_position":"middle","spell1":4,)j"
            R"j("spell2":14,"skin_id":103007,"is_local":true,"activity":"picking"},{"cell_id":3,)j"
            R"j("summoner_id":2345678902,"name":"Kestrel#0451","champion_id":0,"pick_intent":0,)j"
            R"j("assigned_position":"bottom","spell1":4,"spell2":14,"skin_id":0,"is_local":false,"activity":"idle"},)j"
            R"j({"cell_id":4,"summoner_id":2345678903,"name":"Ånnika#EUW","champion_id":0,"pick_intent":0,)j"
            R"j("assigned_position":"utility","spell1":4,"spell2":3,"skin_id":0,"is_local":false,)j"
            R"j("activity":"idle"}],"their_team":[{"cell_id":5,"summoner_id":0,"name":null,"champion_id":24,)j"
            R"j("pick_intent":0,"assigned_position":"unselected","spell1":0,"spell2":0,"skin_id":24000,)j"
            R"j("is_local":false,"activity":"done"},{"cell_id":6,"summoner_id":0,"name":null,"champion_id":121,)j"
            R"j("pick_intent":0,"assigned_position":"unselected","spell1":0,"spell2":0,"skin_id":121000,)j"
            R"j("is_local":false,"activity":"done"},{"cell_id":7,"summoner_id":0,"name":null,"champion_id":0,)j"
            R"j("pick_intent":0,"assigned_position":"unselected","spell1":0,"spell2":0,"skin_id":0,"is_local":false,)j"
            R"j("activity":"idle"},{"cell_id":8,"summoner_id":0,"name":null,"champion_id":0,"pick_intent":0,)j"
            R"j("assigned_position":"unselected","spell1":0,"spell2":0,"skin_id":0,"is_local":false,)j"
            R"j("activity":"idle"},{"cell_id":9,"summoner_id":0,"name":null,"champion_id":0,"pick_intent":0,)j"
            R"j("assigned_position":"unselected","spell1":0,"spell2":0,"skin_id":0,"is_local":false,)j"
            R"j("activity":"idle"}],"bans":{"my_team":[157,238,55,91,350],"their_team":[517,145,777,875],)j"
            R"j("num_bans":10},"current_action":{"id":15,"kind":"pick","champion_id":103,"in_progress":true},)j"
            R"j("pickable":[103,266],"bannable":[],"disabled":[950],"trades":[],"pick_order_swaps":[{"id":31,)j"
            R"j("cell_id":3,"state":"available"},{"id":32,"cell_id":4,"state":"invalid"}],"position_swaps":[],)j"
            R"j("bench":null,"allow_skin_selection":true,"skins":[{"id":103000,"name":"Ahri","chromas":[]},)j"
            R"j({"id":103015,"name":"Spirit Blossom Ahri","chromas":[{"id":103016,)j"
            R"j("name":"Spirit Blossom Ahri (Ruby)","colors":["#D33528","#D33528"]},{"id":103018,)j"
            R"j("name":"Spirit Blossom Ahri (Obsidian)","colors":["#27211C"]}]}]},"runes":{"current_id":1912345679,)j"
            R"j("pages":[{"id":1912345678,"name":"Electrocute Mid","primary_style":8100,"sub_style":8200,)j"
            R"j("perks":[8112,8143,8138,8106,8226,8210,5008,5008,5001],"editable":true},{"id":1912345679,)j"
            R"j("name":"Conqueror Jungle","primary_style":8000,"sub_style":8100,"perks":[8010,9111,9104,8299,8143,)j"
            R"j(8135,5005,5008,5001],"editable":true},{"id":60,"name":"Domination","primary_style":8100,)j"
            R"j("sub_style":8300,"perks":[8112,8139,8138,8135,8345,8347,5008,5008,5002],"editable":false}]},)j"
            R"j("game":null,"chat":{"status":"connected",)j"
            R"j("room":{"id":"9e2ab3c4-5d6f-4a7b-8c9d-0e1f2a3b4c5d@lol-party.euw1.pvp.net",)j"
            R"j("messages":[{"id":"1718042645123:0","sender_id":2345678901,"from":"Nightbloom#EUW","is_local":true,)j"
            R"j("system":true,"body":"joined_room","timestamp":"2024-06-10T18:04:00.000Z"},{"id":"1718042645124:1",)j"
            R"j("sender_id":2345678902,"from":"Kestrel#0451","is_local":false,"system":false,"body":"message 1",)j"
            R"j("timestamp":"2024-06-10T18:04:01.037Z"},{"id":"1718042645125:2","sender_id":2345678903,"from":"",)j"
            R"j("is_local":false,"system":false,"body":"message 2","timestamp":"2024-06-10T18:04:02.074Z"}]}},)j"
            R"j("friends":[{"puuid":"3c5a827e-1d2e-5f3a-8b4c-000000701005","summoner_id":3400000005,"name":"",)j"
            R"j("availability":"online","playing_league":false},{"puuid":"3c5a8279-1d2e-5f3a-8b4c-000000701000",)j"
            R"j("summoner_id":3400000000,"name":"Émile","availability":"online","playing_league":true},)j"
            R"j({"puuid":"3c5a827a-1d2e-5f3a-8b4c-000000701001","summoner_id":3400000001,"name":"zed main#EUW",)j"
            R"j("availability":"away","playing_league":false},{"puuid":"3c5a827b-1d2e-5f3a-8b4c-000000701002",)j"
            R"j("summoner_id":3400000002,"name":"ÖZIL#EUW","availability":"busy","playing_league":false},)j"
            R"j({"puuid":"3c5a827c-1d2e-5f3a-8b4c-000000701003","summoner_id":3400000003,"name":"alice",)j"
            R"j("availability":"mobile","playing_league":false}],"playable":[103,266],)j"
            R"j("invites":[{"id":"8a7b6c5d-4e3f-4a1b-9c8d-7e6f5a4b3c2d","from_summoner_id":2345678910,)j"
            R"j("from":"Brightwater#EUW","queue_id":450,"game_mode":"ARAM","can_accept":true}]})j");
}

}  // namespace
}  // namespace tarn::core
