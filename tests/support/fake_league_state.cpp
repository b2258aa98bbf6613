// The path → value map behind the fake League client, and the extra answers.
#include "support/fake_league_state.hpp"

#include "support/league_fixtures.hpp"

namespace tarn::testing {

using json::Value;

// Plays the League client's state for tests: values are stored as ready HTTP answers keyed by
// path, and one handler per path looks up the current answer on each GET. Changes go through
// serve, which swaps the stored answer and registers the path with the fake server on first use.
// The update calls store first and then push an event, so a reader that fetches on the event finds
// the new state. The map is shared between test and handlers under one mutex. The league functions
// build the JSON bodies.
std::string event_frame(const std::string& uri, const std::string& event_type, const Value& data) {
  const Value event{{"data", data}, {"eventType", event_type}, {"uri", uri}};
  return Value::array({8, "OnJsonApiEvent", event}).dump();
}

FakeLeagueState::FakeLeagueState(FakeLcu& lcu) : lcu_(lcu) {}

// Stores the answer before the route exists, so the first request already finds it. The inner
// scope frees the mutex before lcu_.answer is called, since the handler given to it takes the same
// mutex.
void FakeLeagueState::serve(const std::string& path, FakeAnswer answer) {
  {
    std::lock_guard lock(paths_->mutex);
    paths_->answers.insert_or_assign(path, std::move(answer));
  }
  // A path is routed once. Later calls only replace the stored answer, which the existing handler
  // picks up on its next request.
  if (!routed_.insert(path).second) return;
  // The handler holds its own share of the map, so it does not depend on this object's lifetime.
  // It captures no `this`.
  lcu_.answer("GET", path, [paths = paths_, path](const ReceivedRequest&) {
    std::lock_guard lock(paths->mutex);
    // Stamped when the answer is picked, before it is returned, and for 404s too, so answered_at
    // also shows fetches of a removed path.
    paths->answered_at[path].push_back(std::chrono::steady_clock::now());
    const auto found = paths->answers.find(path);
    if (found == paths->answers.end()) return respond(404, R"({"errorCode":"RPC_ERROR","httpStatus":404,"message":"not found"})");
    return found->second;
  });
}

// The value is turned into text here, once; requests get that text until the next change.
void FakeLeagueState::set(const std::string& path, Value value) { serve(path, respond(200, value.dump())); }

void FakeLeagueState::remove(const std::string& path) {
  std::lock_guard lock(paths_->mutex);
  // Only the answer goes; the route stays and its handler now finds nothing, which gives the 404.
  // Removing an unknown path has no effect.
  paths_->answers.erase(path);
}

void FakeLeagueState::answer(const std::string& path, FakeAnswer answer) { serve(path, std::move(answer)); }

void FakeLeagueState::update(const std::string& path, Value value) {
  set(path, value);
  // Must follow set: a GET triggered by the event would otherwise still read the old value.
  push_event(path, "Update", value);
}

void FakeLeagueState::remove_and_push(const std::string& path) {
  remove(path);
  // A Delete event carries JSON null as its data, as there is no value left to send.
  push_event(path, "Delete", nullptr);
}

void FakeLeagueState::push_event(const std::string& uri, const std::string& event_type, const Value& data) {
  lcu_.push_text(event_frame(uri, event_type, data));
}

// Only stores answers and pushes no events, so a client already connected is not told of the
// change. A test can override single paths afterwards.
void FakeLeagueState::load_flex_lobby() {
  set("/lol-gameflow/v1/gameflow-phase", league::gameflow_phase("Lobby"));
  set("/lol-game-queues/v1/queues", league::game_queues());
  set("/lol-lobby/v2/lobby", league::flex_lobby());
  set("/lol-lobby/v2/received-invitations", league::received_invitations());
  set("/lol-perks/v1/pages", league::rune_pages());
  set("/lol-perks/v1/currentpage", league::current_rune_page());
  set("/riotclient/region-locale", league::region_locale("en_GB", "EUW"));
  set("/lol-patch/v1/game-version", league::kGameVersion);
  set("/lol-chat/v1/session", league::chat_session());
  set("/lol-chat/v1/conversations", league::conversations());
  set("/lol-chat/v1/conversations/" + std::string(league::kLobbyChatRoom) + "/messages", league::lobby_messages(3));
  set("/lol-chat/v1/friends", league::friends(4));
  set(league::champions_path(league::kFlexQueue), league::champions_for_queue());
}

// Counts from the server's own request log, so paths never set here count too. The comparison is
// exact: a query string makes a different target.
std::size_t FakeLeagueState::gets(const std::string& target) const {
  std::size_t count = 0;
  for (const auto& request : lcu_.requests()) {
    if (request.method == "GET" && request.target == target) ++count;
  }
  return count;
}

// Returns a copy taken under the lock, as handlers may be appending. A path without a GET so far
// gives an empty list.
std::vector<std::chrono::steady_clock::time_point> FakeLeagueState::answered_at(const std::string& path) const {
  std::lock_guard lock(paths_->mutex);
  const auto found = paths_->answered_at.find(path);
  if (found == paths_->answered_at.end()) return {};
  return found->second;
}

namespace league {

// The web language is the first two characters of the locale, so "en_GB" gives "en".
Value region_locale(const std::string& locale, const std::string& region) {
  return Value{{"locale", locale}, {"region", region}, {"webLanguage", locale.substr(0, 2)}, {"webRegion", "euw"}};
}

Value chat_session() {
  return Value{{"gameName", "Nightbloom"},  {"gameTag", "EUW"},
               {"id", std::string(kLocalPuuid) + "@eu1.pvp.net"},
               {"name", "Nightbloom"},      {"pid", std::string(kLocalPuuid) + "@eu1.pvp.net"},
               {"puuid", kLocalPuuid},      {"resource", "RC-2894736251"},
               {"sessionState", "connected"}, {"summonerId", kLocalSummonerId}};
}

namespace {

// The id doubles as pid; callers vary only the id, type and unread count.
Value conversation(const std::string& id, const char* type, int unread) {
  return Value{{"gameName", ""},      {"gameTag", ""},          {"id", id},
               {"inviterId", ""},     {"isMuted", false},       {"lastMessage", nullptr},
               {"name", ""},          {"password", ""},         {"pid", id},
               {"targetRegion", "euw1"}, {"type", type},        {"unreadMessageCount", unread}};
}

// The four flags are independent, so a caller can make a champion usable for exactly one reason.
// The purchase time is 0 unless owned, while the rental block has a fixed purchase date even when
// `rented` is false, so that date says nothing about usability.
Value champion(std::int32_t id, bool free, bool owned, bool rented, bool loyalty) {
  return Value{
      {"active", true},
      {"alias", "Champion" + std::to_string(id)},
      {"banVoPath", ""},
      {"baseLoadScreenPath", "/lol-game-data/assets/ASSETS/Characters/Champion/Skins/Base/Loadscreen.jpg"},
      {"botEnabled", id % 2 == 0},
      {"chooseVoPath", ""},
      {"disabledQueues", Value::array()},
      {"freeToPlay", free},
      {"id", id},
      {"isVisibleInClient", true},
      {"name", "Champion " + std::to_string(id)},
      {"ownership",
       Value{{"loyaltyReward", loyalty},
             {"owned", owned},
             {"rental", Value{{"endDate", 0}, {"purchaseDate", 1577836800000LL}, {"rented", rented}, {"winCountRemaining", 0}}},
             {"xboxGPReward", false}}},
      {"purchased", owned ? 1577836800000LL : 0},
      {"rankedPlayEnabled", true},
      {"roles", Value::array({"mage"})},
      {"squarePortraitPath", "/lol-game-data/assets/v1/champion-icons/" + std::to_string(id) + ".png"},
      {"stingerSfxPath", ""},
      {"title", "the Fixture"},
  };
}

}  // namespace

// The last room's id also begins with the lobby's chat id, so a match on that prefix alone finds
// two rooms; their types differ.
Value conversations() {
  return Value::array({
      conversation("3c5a7e93-1d2e-5f3a-8b4c-000000700003@eu1.pvp.net", "chat", 2),
      conversation(kLobbyChatRoom, "customGame", 0),
      conversation(std::string(kLobbyChatId) + "@champ-select.eu1.pvp.net", "championSelect", 0),
  });
}

// One entry for each way to be usable, plus one with none. The -1 entry is both free and owned, so
// its id is the only thing that can exclude it.
Value champions_for_queue() {
  return Value::array({
      champion(103, false, true, false, false),  // owned
      champion(1, true, false, false, false),    // free this week
      champion(64, false, false, true, false),   // rented
      champion(22, false, false, false, true),   // a loyalty grant
      champion(12, false, false, false, false),  // not usable
      champion(-1, true, true, false, false),    // the client's "none" entry
  });
}

// The summoner id is part of the path, so the answer is found only by a client that asks for the
// local player.
std::string champions_path(std::int32_t queue_id) {
  return "/lol-champions/v1/inventories/" + std::to_string(kLocalSummonerId) + "/" + std::to_string(queue_id) +
         "/champions-minimal-per-queue";
}

// Account id and puuid derive from the summoner id, so different players never share them: id 5
// gives account 1005. The level figures agree with each other, as 888 of 2400 is 37 percent.
Value summoner(std::uint64_t summoner_id, const std::string& game_name, const std::string& tag_line) {
  return Value{{"accountId", summoner_id + 1000},
               {"displayName", game_name},
               {"gameName", game_name},
               {"internalName", ""},
               {"nameChangeFlag", false},
               {"percentCompleteForNextLevel", 37},
               {"privacy", "PUBLIC"},
               {"profileIconId", 5367},
               {"puuid", "0b8e6d2c-1a3f-5e7d-9c4b-" + std::to_string(summoner_id)},
               {"rerollPoints", Value{{"currentPoints", 250}, {"maxRolls", 2}, {"numberOfRolls", 1}, {"pointsCostToRoll", 250}, {"pointsToReroll", 0}}},
               {"summonerId", summoner_id},
               {"summonerLevel", 211},
               {"tagLine", tag_line},
               {"unnamed", false},
               {"xpSinceLastLevel", 888},
               {"xpUntilNextLevel", 2400}};
}

std::string summoner_path(std::uint64_t summoner_id) { return "/lol-summoner/v1/summoners/" + std::to_string(summoner_id); }

Value game_stats(double game_time) {
  return Value{{"gameMode", "CLASSIC"}, {"gameTime", game_time}, {"mapName", "Map11"}, {"mapNumber", 11}, {"mapTerrain", "Default"}};
}

}  // namespace league
}  // namespace tarn::testing
