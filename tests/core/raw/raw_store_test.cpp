// The client data store: writing by set and by client events, typed reads,
// and the warning for a stored value of the wrong shape.
#include "core/raw/raw_store.hpp"

#include <gtest/gtest.h>

#include "core/raw/raw.hpp"
#include "core/raw/tracked_paths.hpp"
#include "record_checks.hpp"
#include "support/log_capture.hpp"

namespace tarn::core {
namespace {

using testing::json_of;

constexpr std::string_view kLobby = "/lol-lobby/v2/lobby";
constexpr std::string_view kPickable = "/lol-champ-select/v1/pickable-champion-ids";

// Reads back exactly what the store holds, whatever its shape.
struct StoredJson {
  json::Value value;
};

}  // namespace
}  // namespace tarn::core

// Placed outside the test's own namespaces because a specialisation must be declared in a
// namespace enclosing its template, and ahead of the first get<StoredJson> that needs it.
template <>
struct tarn::json::Reader<tarn::core::StoredJson> {
  // Takes any value without error, so reading a path this way never adds a shape warning to the
  // log.
  static Result<tarn::core::StoredJson, ReadError> read(const Value& value) { return tarn::core::StoredJson{value}; }
};

namespace tarn::core {
namespace {

// Returns a marker string for an absent path. The table of events below writes the same string as
// its expected JSON, so removal and replacement can be checked by one comparison.
json::Value stored(const RawStore& store, std::string_view path) {
  auto held = store.get<StoredJson>(path);
  return held ? held->value : json::Value("<nothing stored>");
}

// Keeps only whether the typed read succeeded. That gives every T the same function type, which
// the table of wrong shapes stores as a pointer.
template <class T>
bool gives_value(const RawStore& store, std::string_view path) {
  return store.get<T>(path).has_value();
}

// Builds the payload of a client event from JSON text. The text "null" becomes a JSON null, which
// is how the tests express an event without data.
lcu::Payload event(std::string_view uri, lcu::EventType type, const char* data) {
  return {std::string(uri), type, json_of(data)};
}

TEST(RawStore, SetStoresAndNoneOrNullRemoves) {
  RawStore store;
  EXPECT_FALSE(store.contains(kLobby));
  store.set(kLobby, json_of(R"({"partyType":"open"})"));
  EXPECT_TRUE(store.contains(kLobby));
  EXPECT_EQ(store.get<RawLobby>(kLobby)->party_type, "open");

  // A second set replaces the whole value; it doesn't merge with the first.
  store.set(kLobby, json_of(R"({"partyType":"closed"})"));
  EXPECT_EQ(store.get<RawLobby>(kLobby)->party_type, "closed");

  // A default-constructed value is JSON null, and storing null means removing the path.
  store.set(kLobby, json::Value());
  EXPECT_FALSE(store.contains(kLobby));

  // Something is stored first so that the nullopt in the next step has an entry to remove. An
  // empty object counts as a value and would stay.
  store.set(kLobby, json_of("{}"));
  store.set(kLobby, std::nullopt);
  EXPECT_FALSE(store.contains(kLobby));

  // Any path may be set, also one that is not watched.
  store.set(kAvailableBotsPath, json_of(R"([{"id":1}])"));
  EXPECT_TRUE(store.contains(kAvailableBotsPath));
  EXPECT_FALSE(store.contains("/lol-lobby/v2/lobby/custom"));
}

TEST(RawStore, ApplyAcceptsExactlyTheWatchedPaths) {
  using lcu::EventType;
  // Each row is one event applied to a store that already holds a lobby. It gives the expected
  // return value and what the lobby path must hold afterwards, which for a refused event is the
  // starting value.
  struct Case {
    const char* what;
    lcu::Payload payload;
    bool applied;
    const char* lobby_after;  // JSON held under the lobby path afterwards
  };
  const char* before = R"({"partyType":"open"})";
  // The create with "[]" is accepted although a lobby is no list: apply looks at the path and the
  // event type, not at the shape, which matters only when the value is read. A delete ignores its
  // data. Paths are compared character by character, so a trailing slash, other capitals or a
  // query make a different path.
  const Case cases[] = {
      {"an update replaces", event(kLobby, EventType::Update, R"({"partyType":"closed"})"), true,
       R"({"partyType":"closed"})"},
      {"a create replaces", event(kLobby, EventType::Create, "[]"), true, "[]"},
      {"an update with null removes", event(kLobby, EventType::Update, "null"), true, R"("<nothing stored>")"},
      {"a create with null removes", event(kLobby, EventType::Create, "null"), true, R"("<nothing stored>")"},
      {"a delete removes, whatever its data", event(kLobby, EventType::Delete, R"({"partyType":"x"})"), true,
       R"("<nothing stored>")"},
      {"a trailing slash is another path", event("/lol-lobby/v2/lobby/", EventType::Update, "{}"), false, before},
      {"capitals are another path", event("/LOL-LOBBY/V2/LOBBY", EventType::Delete, "null"), false, before},
      {"a query is another path", event("/lol-lobby/v2/lobby?x=1", EventType::Update, "{}"), false, before},
      {"the available bots are not watched", event(kAvailableBotsPath, EventType::Update, "[]"), false, before},
      {"a chat path is not watched", event("/lol-chat/v1/conversations", EventType::Update, "[]"), false, before},
  };
  for (const Case& c : cases) {
    // A new store for every row, so that one event's effect can't reach the next.
    RawStore store;
    store.set(kLobby, json_of(before));
    EXPECT_EQ(store.apply(c.payload), c.applied) << c.what;
    EXPECT_EQ(stored(store, kLobby), json_of(c.lobby_after)) << c.what;
    // A refused event must not leave its data under its own path either. The lobby path is exempt
    // because it may rightly hold a value at this point.
    EXPECT_FALSE(store.contains(c.payload.uri) && c.payload.uri != kLobby) << c.what << ": refused path stored";
  }
}

// The return value says whether the path is watched, not whether the store changed. Deleting an
// absent path and repeating an equal update therefore both give true.
TEST(RawStore, ApplyGivesTrueForEveryWatchedPathAlsoWhenNothingChanges) {
  RawStore store;
  for (std::string_view path : TRACKED_PATHS) {
    EXPECT_TRUE(store.apply(event(path, lcu::EventType::Delete, "null"))) << path << ": delete of nothing";
    EXPECT_FALSE(store.contains(path)) << path;
    EXPECT_TRUE(store.apply(event(path, lcu::EventType::Update, "[1]"))) << path;
    EXPECT_TRUE(store.apply(event(path, lcu::EventType::Update, "[1]"))) << path << ": equal second update";
    EXPECT_EQ(stored(store, path), json_of("[1]")) << path;
  }
}

TEST(RawStore, AbsentPathsReadAsNoneWithoutAWord) {
  // The capture is created before the first read, so any line logged during the test would be in
  // it.
  tarn::testing::LogCapture capture;
  RawStore store;
  EXPECT_FALSE(store.get<RawLobby>(kLobby));
  store.apply(event(kLobby, lcu::EventType::Update, "{}"));
  // After an update the null takes the lobby away again. The read that follows covers a path that
  // was once present, not just one that was never set, and must be equally quiet.
  store.apply(event(kLobby, lcu::EventType::Update, "null"));
  EXPECT_FALSE(store.get<RawLobby>(kLobby));
  EXPECT_FALSE(store.get<Phase>("/lol-gameflow/v1/gameflow-phase"));
  EXPECT_TRUE(capture.messages("tarn_core::raw").empty());
}

TEST(RawStore, TypedReadsOfTheWatchedPaths) {
  RawStore store;
  // The phase is a bare JSON string, not an object, so the value is built straight from the text.
  store.set("/lol-gameflow/v1/gameflow-phase", json::Value("ChampSelect"));
  // 2147483647 is the largest signed 32-bit integer and -2 shows that negative numbers pass too.
  store.set(kPickable, json_of("[1,-2,2147483647]"));
  store.set("/lol-perks/v1/pages", json_of(R"([{"id":1},{"id":2,"name":"b"}])"));
  // The list holds one bot given by position: active, id, then its difficulties. The store keeps
  // it in that form, and the typed read turns it into a record.
  store.set(kAvailableBotsPath, json_of(R"([[true,3,["EASY"]]])"));

  EXPECT_EQ(store.get<Phase>("/lol-gameflow/v1/gameflow-phase"), Phase::ChampSelect);
  EXPECT_EQ(store.get<std::vector<std::int32_t>>(kPickable), (std::vector<std::int32_t>{1, -2, 2147483647}));
  auto pages = store.get<std::vector<RawRunePage>>("/lol-perks/v1/pages");
  ASSERT_TRUE(pages);
  EXPECT_EQ(*pages, (std::vector<RawRunePage>{{.id = 1}, {.id = 2, .name = "b"}}));
  auto bots = store.get<std::vector<RawBotChampion>>(kAvailableBotsPath);
  ASSERT_TRUE(bots);
  EXPECT_EQ(*bots, (std::vector<RawBotChampion>{{.active = true, .id = 3, .bot_difficulties = {"EASY"}}}));
}

TEST(RawStore, AValueOfTheWrongShapeWarnsAtEveryRead) {
  tarn::testing::LogCapture capture;
  RawStore store;
  store.set(kPickable, json_of(R"([1,"2"])"));
  // The complete log line, with level and target, then the path and the reader's own error. The
  // error names the bad element but not its place in the list.
  const std::string warning =
      "WARN tarn_core::raw: unexpected shape for /lol-champ-select/v1/pickable-champion-ids: "
      "invalid type: string \"2\", expected i32";
  EXPECT_FALSE(store.get<std::vector<std::int32_t>>(kPickable));
  EXPECT_EQ(capture.lines(), std::vector<std::string>{warning});
  EXPECT_FALSE(store.get<std::vector<std::int32_t>>(kPickable));
  // The second read adds the same warning again, since the store doesn't remember having reported
  // this value. Code that polls a badly shaped path logs a line each time.
  EXPECT_EQ(capture.lines(), (std::vector<std::string>{warning, warning}));
  // A failed typed read leaves the value in place. Only a set or an event changes what is stored.
  EXPECT_TRUE(store.contains(kPickable));

  // An event replacing the value ends the warnings.
  capture.clear();
  // Clearing the capture above matters: without it the two earlier warnings would still be there
  // and the final check for no lines would fail.
  EXPECT_TRUE(store.apply(event(kPickable, lcu::EventType::Update, "[1,2]")));
  EXPECT_EQ(store.get<std::vector<std::int32_t>>(kPickable), (std::vector<std::int32_t>{1, 2}));
  EXPECT_TRUE(capture.lines().empty());
}

TEST(RawStore, AnyWrongShapeReadsAsNoneWithOneWarningAndStaysStored) {
  struct Case {
    const char* path;
    bool (*read)(const RawStore&, std::string_view);  // whether it gave a value
    const char* json;
    const char* error;
  };
  // The rows reach different kinds of mismatch. A phase may be a string or a map, but in
  // {"Lobby":1} the variant carries data where none is allowed. -2147483649 is one below the
  // smallest signed 32-bit integer. The skins nest several levels deep before the bad flag. The
  // rune page has six fields, so an array of seven is refused for its length, whereas a shorter
  // one would be filled up with zeros.
  const Case cases[] = {
      {"/lol-gameflow/v1/gameflow-phase", gives_value<Phase>, R"({"Lobby":1})",
       "invalid type: integer `1`, expected unit"},
      {"/lol-gameflow/v1/gameflow-phase", gives_value<Phase>, "3",
       "invalid type: integer `3`, expected string or map"},
      {"/lol-gameflow/v1/session", gives_value<RawGameflowSession>,
       R"({"gameData":{"queue":{"gameMode":["CLASSIC"]}}})", "invalid type: sequence, expected a string"},
      {"/lol-lobby/v2/lobby", gives_value<RawLobby>,
       R"({"gameConfig":{"customTeam100":[{"playerSlots":[{"skinId":-2147483649}]}]}})",
       "invalid value: integer `-2147483649`, expected i32"},
      {"/lol-champ-select/v1/session", gives_value<RawChampSelect>, R"({"actions":[[],[[1,2,3.5]]]})",
       "invalid type: floating point `3.5`, expected i32"},
      {"/lol-champ-select/v1/skin-carousel-skins", gives_value<std::vector<RawSkin>>,
       R"([{"childSkins":[{"childSkins":[{"childSkins":[{"ownership":{"owned":"yes"}}]}]}]}])",
       "invalid type: string \"yes\", expected a boolean"},
      {"/lol-matchmaking/v1/search", gives_value<RawSearch>, R"("Searching")",
       "invalid type: string \"Searching\", expected struct RawSearch"},
      {"/lol-lobby/v2/received-invitations", gives_value<std::vector<RawReceivedInvite>>,
       R"({"invitationId":"a"})", "invalid type: map, expected a sequence"},
      {"/lol-perks/v1/currentpage", gives_value<RawRunePage>, R"([1,"a",2,3,[4],false,null])",
       "invalid length 7, expected fewer elements in array"},
  };
  for (const Case& c : cases) {
    // A new capture for each row, so the comparison below also proves that a read gives exactly
    // one warning.
    tarn::testing::LogCapture capture;
    RawStore store;
    const json::Value value = json_of(c.json);
    store.set(c.path, value);
    EXPECT_FALSE(c.read(store, c.path)) << c.path;
    // messages() returns just the text logged under the target, so unlike the lines compared in
    // the previous test the expected string has no level or target.
    EXPECT_EQ(capture.messages("tarn_core::raw"),
              std::vector<std::string>{std::string("unexpected shape for ") + c.path + ": " + c.error})
        << c.json;
    // Checks the content and not just the presence: the value must be the one that was set,
    // untouched by the failed read.
    EXPECT_EQ(stored(store, c.path), value) << c.path;
  }
}

}  // namespace
}  // namespace tarn::core
