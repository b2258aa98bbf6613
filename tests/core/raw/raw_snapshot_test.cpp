// The store's snapshot against the fake League client: answers stored and read
// as records, 404s, empty bodies and failures left out with their DEBUG lines,
// the fetches under way together, and single fetches with their outcomes.
#include "core/raw/raw_snapshot.hpp"

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/raw/raw.hpp"
#include "core/raw/raw_store.hpp"
#include "core/raw/tracked_paths.hpp"
#include "lcu/client.hpp"
#include "record_checks.hpp"
#include "support/fake_lcu.hpp"
#include "support/log_capture.hpp"

namespace tarn::core {
namespace {

// Reads back exactly what the store holds, whatever its shape.
struct HeldJson {
  json::Value value;
};

}  // namespace
}  // namespace tarn::core

// A specialisation has to stand in a namespace that encloses the template, so the test's
// namespaces are closed above and reopened below. It must also come before the first
// get<HeldJson>, which would otherwise instantiate the general template.
template <>
struct tarn::json::Reader<tarn::core::HeldJson> {
  // This reader accepts any value and never reports an error. A get<HeldJson> that gives nothing
  // therefore means that the path is absent, not that its shape was wrong.
  static Result<tarn::core::HeldJson, ReadError> read(const Value& value) { return tarn::core::HeldJson{value}; }
};

namespace tarn::core {
namespace {

using namespace std::chrono_literals;
using tarn::testing::FakeAnswer;
using tarn::testing::respond;
using testing::json_of;

// These are the paths that single tests script or read by name; the table below spells out the
// others. Each must match its entry in TRACKED_PATHS character for character, which the first test
// checks through the table.
constexpr std::string_view kLobby = "/lol-lobby/v2/lobby";
constexpr std::string_view kPhase = "/lol-gameflow/v1/gameflow-phase";
constexpr std::string_view kSearch = "/lol-matchmaking/v1/search";
constexpr std::string_view kReadyCheck = "/lol-matchmaking/v1/ready-check";
constexpr std::string_view kPages = "/lol-perks/v1/pages";
constexpr std::string_view kCurrentPage = "/lol-perks/v1/currentpage";
constexpr std::string_view kPickable = "/lol-champ-select/v1/pickable-champion-ids";

// Reduces a typed read to yes or no. Every instance has the same signature whatever T is, so the
// table can hold a pointer to the right one for each path.
template <class T>
bool reads_as(const RawStore& store, std::string_view path) {
  return store.get<T>(path).has_value();
}

// The owned champions are held but never read; any JSON will do.
bool reads_as_json(const RawStore& store, std::string_view path) { return reads_as<HeldJson>(store, path); }

// Ties a path to the body the fake sends and to the typed read that must accept it. The path is
// only a view, which is fine for the string literals used here because they live as long as the
// program.
struct WatchedAnswer {
  std::string_view path;
  const char* body;
  bool (*reads)(const RawStore&, std::string_view);
};

// A plausible answer for every watched path, in TRACKED_PATHS order, each of
// the shape its typed read expects.
const WatchedAnswer kAnswers[] = {
    {"/lol-lobby/v2/received-invitations",
     R"([{"invitationId":"inv-1","fromSummonerId":42,"fromSummonerName":"Ann","state":"Pending",)"
     R"("canAcceptInvitation":true,"gameConfig":{"queueId":420,"gameMode":"CLASSIC"}}])",
     &reads_as<std::vector<RawReceivedInvite>>},
    {kPhase, R"("ChampSelect")", &reads_as<Phase>},
    {"/lol-gameflow/v1/session", R"({"gameData":{"queue":{"id":420,"mapId":11,"gameMode":"CLASSIC"}}})",
     &reads_as<RawGameflowSession>},
    {"/lol-game-queues/v1/queues", R"([{"id":420,"name":"Ranked Solo/Duo","isRanked":true,"numPlayersPerTeam":5}])",
     &reads_as<std::vector<RawQueue>>},
    {kLobby, R"({"partyType":"open","canStartActivity":true,"members":[{}]})", &reads_as<RawLobby>},
    {kSearch, R"({"searchState":"Searching","timeInQueue":12.5,"estimatedQueueTime":90.0})", &reads_as<RawSearch>},
    {kReadyCheck, R"({"state":"InProgress","playerResponse":"None","timer":3.0})", &reads_as<RawReadyCheck>},
    {"/lol-champ-select/v1/session", R"({"queueId":420,"localPlayerCellId":2,"actions":[[{}]]})",
     &reads_as<RawChampSelect>},
    {"/lol-champ-select/v1/skin-carousel-skins", R"([{"id":1000,"name":"Annie","unlocked":true,"childSkins":[]}])",
     &reads_as<std::vector<RawSkin>>},
    {kPickable, "[1,2,103]", &reads_as<std::vector<std::int32_t>>},
    {"/lol-champ-select/v1/bannable-champion-ids", "[4]", &reads_as<std::vector<std::int32_t>>},
    {"/lol-champ-select/v1/disabled-champion-ids", "[]", &reads_as<std::vector<std::int32_t>>},
    {kPages, R"([{"id":7,"name":"Precision"},{"id":8,"name":"Domination"}])", &reads_as<std::vector<RawRunePage>>},
    {kCurrentPage, R"({"id":7,"name":"Precision","primaryStyleId":8000,"selectedPerkIds":[8005,9111]})",
     &reads_as<RawRunePage>},
    {"/lol-champions/v1/owned-champions-minimal", R"([{"id":1,"alias":"Annie"}])", &reads_as_json},
};

// GoogleTest builds a new fixture for each test, so scripted answers, recorded requests, the
// connection count and captured log lines all start from nothing. The counts checked below rely on
// that.
class RawSnapshotTest : public ::testing::Test {
 protected:
  // The client gets the fake's own credentials and root certificate, so it connects to this test's
  // server. The time limit is what ends a fetch whose answer never completes; the test with
  // stalled bodies passes a shorter one.
  lcu::LcuClient make_client(std::chrono::milliseconds time_limit = 10s) {
    auto client = lcu::LcuClient::create(lcu.credentials(), nullptr, {lcu.root_pem(), time_limit});
    EXPECT_TRUE(client) << client.error().to_string();
    return *client;
  }

  // Drives the asynchronous snapshot on the fixture's io_context until it is done and returns the
  // finished store, so tests can be written as plain sequential code.
  RawStore snapshot(const lcu::LcuClient& client) { return tarn::testing::run_on(io, RawStore::snapshot(client)); }

  // Gives every path a good answer, each held back by the same delay. A test may script a path
  // again afterwards, and the later answer then replaces this one, so this call has to come first.
  void answer_every_path(std::chrono::milliseconds delay = 0ms) {
    for (const WatchedAnswer& answer : kAnswers) {
      FakeAnswer reply = respond(200, answer.body);
      reply.delay = delay;
      lcu.answer("GET", std::string(answer.path), reply);
    }
  }

  // Every line of the store's log target, with its level.
  std::vector<std::string> store_log() const {
    std::vector<std::string> lines;
    for (const std::string& message : logs.lines()) {
      // The space before the target and the colon after it are part of the search, so a longer
      // target that merely contains this name doesn't match.
      if (message.find(" tarn_core::raw: ") != std::string::npos) lines.push_back(message);
    }
    return lines;
  }

  boost::asio::io_context io;
  tarn::testing::FakeLcu lcu;
  tarn::testing::LogCapture logs;
};

// A missing path yields a marker string instead of an empty optional. A comparison with the
// expected JSON then fails with readable output.
json::Value held(const RawStore& store, std::string_view path) {
  auto value = store.get<HeldJson>(path);
  return value ? value->value : json::Value("<nothing stored>");
}

// Goes through the watched paths and counts those present. A value stored under any other path
// would not show up in this number.
std::size_t stored_paths(const RawStore& store) {
  return static_cast<std::size_t>(std::count_if(TRACKED_PATHS.begin(), TRACKED_PATHS.end(),
                                                [&](std::string_view path) { return store.contains(path); }));
}

TEST_F(RawSnapshotTest, StoresTheAnswersAndLeavesOutA404AndAFailure) {
  // The sizes are compared first because the next line uses one index for both arrays. Adding a
  // watched path without an answer in the table stops the test here.
  ASSERT_EQ(std::size(kAnswers), TRACKED_PATHS.size());
  for (std::size_t i = 0; i < TRACKED_PATHS.size(); ++i) ASSERT_EQ(kAnswers[i].path, TRACKED_PATHS[i]);
  answer_every_path();
  // Replaces two of the good answers just scripted, so thirteen good ones remain beside one 404
  // and one real failure.
  lcu.answer("GET", std::string(kSearch), respond(404, R"({"httpStatus":404,"message":"No search in progress"})"));
  lcu.answer("GET", std::string(kPages), respond(500, R"({"httpStatus":500,"message":"perks not ready"})"));

  const RawStore store = snapshot(make_client());

  // Fifteen watched paths less the two replaced ones. The path answered with "[]" is among the
  // thirteen: an empty list is a value and is stored, unlike a null or an empty body.
  EXPECT_EQ(stored_paths(store), 13u);
  for (const WatchedAnswer& answer : kAnswers) {
    if (answer.path == kSearch || answer.path == kPages) {
      EXPECT_FALSE(store.contains(answer.path)) << answer.path;
      continue;
    }
    // First the stored JSON is compared with what was sent, then the typed read is tried. The
    // first check would miss an answer of the wrong shape, the second a value altered on its way
    // in.
    EXPECT_EQ(held(store, answer.path), json_of(answer.body)) << answer.path;
    EXPECT_TRUE(answer.reads(store, answer.path)) << answer.path;
  }
  EXPECT_EQ(store.get<Phase>(kPhase), Phase::ChampSelect);
  EXPECT_EQ(store.get<RawLobby>(kLobby)->party_type, "open");
  EXPECT_EQ(store.get<RawReadyCheck>(kReadyCheck)->timer, 3.0);
  EXPECT_EQ(store.get<std::vector<std::int32_t>>(kPickable), (std::vector<std::int32_t>{1, 2, 103}));
  EXPECT_EQ(store.get<RawRunePage>(kCurrentPage)->selected_perk_ids, (std::vector<std::int64_t>{8005, 9111}));

  // Nothing for the 404 and no warning from the reads: the one failure only.
  EXPECT_EQ(store_log(), (std::vector<std::string>{"DEBUG tarn_core::raw: snapshot /lol-perks/v1/pages: "
                                                   "GET /lol-perks/v1/pages returned 500: perks not ready"}));
}

TEST_F(RawSnapshotTest, EveryFetchFailingGivesAnEmptyStoreAndOneLineEachInOrder) {
  // One kind of failing answer together with the end of the log line it should cause. The flag
  // tells whether the server answered with a status, since only then does the line repeat the
  // request before the error.
  struct Failure {
    FakeAnswer answer;
    const char* error;  // after "GET {path} returned " for a status
    bool status;
  };
  // The reply begins with a cut-off JSON body and then stalls, so only the client's time limit
  // ends the fetch. That gives an error with no status in it.
  FakeAnswer stalled = respond(200, R"({"partial":)");
  stalled.stall_body = true;
  // The three statuses cover three ways of describing a body: its message field if there is one,
  // the quoted text if it is not JSON, and null if it is empty.
  const Failure failures[] = {
      {respond(500, R"({"message":"boom"})"), "500: boom", true},
      {respond(503, "not json"), R"(503: "not json")", true},
      {respond(401), "401: null", true},
      {stalled, "http: read: timed out", false},
  };
  std::vector<std::string> expected;
  // The four failures take turns over the fifteen paths: index 0 gets the 500, index 3 the stalled
  // body, index 4 the 500 again. Index 4 fails long before index 3 times out, yet its line is
  // expected after it. The log must follow the order of the paths, not the order in which the
  // fetches end.
  for (std::size_t i = 0; i < TRACKED_PATHS.size(); ++i) {
    const std::string path(TRACKED_PATHS[i]);
    const Failure& failure = failures[i % std::size(failures)];
    lcu.answer("GET", path, failure.answer);
    expected.push_back("DEBUG tarn_core::raw: snapshot " + path + ": " +
                       (failure.status ? "GET " + path + " returned " : "") + failure.error);
  }

  // Fifteen connections at once: room for their handshakes on a loaded machine.
  const RawStore store = snapshot(make_client(5s));

  EXPECT_EQ(stored_paths(store), 0u);
  EXPECT_EQ(store_log(), expected);
}

TEST_F(RawSnapshotTest, EmptyAndNullAnswersLeaveTheirPathsAbsentSilently) {
  // Paths without a scripted answer get the fake's 404.
  lcu.answer("GET", std::string(kLobby), respond(200));
  // This body is valid JSON, but its value is null, which must count as nothing just like the
  // empty 200 and the 204.
  lcu.answer("GET", std::string(kPhase), respond(200, "null"));
  lcu.answer("GET", std::string(kSearch), respond(204));
  // The one answer with content. "Invalid" is merely text to the record, so it is stored and read
  // like any other state.
  lcu.answer("GET", std::string(kReadyCheck), respond(200, R"({"state":"Invalid"})"));

  // The snapshot keeps its own copy of the client.
  auto pending = [&] {
    // This client is destroyed when the lambda returns, while the snapshot is still to be
    // completed by run_on below.
    const lcu::LcuClient client = make_client();
    return RawStore::snapshot(client);
  }();
  const RawStore store = tarn::testing::run_on(io, std::move(pending));

  EXPECT_EQ(stored_paths(store), 1u);
  EXPECT_EQ(store.get<RawReadyCheck>(kReadyCheck)->state, "Invalid");
  // Every path was asked for exactly as many times as expected in total, so the missing entries
  // come from the answers and not from fetches that were skipped.
  EXPECT_EQ(lcu.requests().size(), TRACKED_PATHS.size());
  EXPECT_EQ(store_log(), std::vector<std::string>{});
}

TEST_F(RawSnapshotTest, TheFetchesAreUnderWayTogether) {
  // The delay sets the time bound at the end of the test. Fetches run one by one would need at
  // least 15 x 300 ms = 4.5 s, while the limit of eight delays is 2.4 s. That leaves over two
  // seconds beyond a single delay for handshakes on a slow machine.
  constexpr auto kDelay = 300ms;
  answer_every_path(kDelay);

  const auto started = std::chrono::steady_clock::now();
  const RawStore store = snapshot(make_client());
  const auto elapsed = std::chrono::steady_clock::now() - started;

  EXPECT_EQ(stored_paths(store), TRACKED_PATHS.size());
  std::vector<std::string> asked;
  for (const auto& request : lcu.requests()) asked.push_back(request.method + " " + request.target);
  std::vector<std::string> watched;
  for (std::string_view path : TRACKED_PATHS) watched.push_back("GET " + std::string(path));
  // Requests under way together may arrive in any order, so both lists are sorted before they are
  // compared. Comparing whole lists also catches a path asked twice or not at all.
  std::sort(asked.begin(), asked.end());
  std::sort(watched.begin(), watched.end());
  EXPECT_EQ(asked, watched);
  // One after the other, every fetch would reuse the first kept-alive
  // connection; together, none has an answer yet when the next one connects.
  EXPECT_EQ(lcu.connections(), TRACKED_PATHS.size());
  // As long as the slowest answer, not as all of them together (15 delays).
  EXPECT_LT(elapsed, 8 * kDelay);
}

TEST_F(RawSnapshotTest, FetchPathGivesThePathWithItsOutcome) {
  lcu.answer("GET", "/lol-value", respond(200, R"({"a":[1,2]})"));
  lcu.answer("GET", "/lol-empty", respond(200));
  lcu.answer("GET", "/lol-failing", respond(500, R"({"message":"nope"})"));
  struct Case {
    const char* path;
    const char* outcome;  // the value's JSON, "none" or the error's text
  };
  // The rows separate results that the snapshot treats alike. An empty 200 gives a JSON null,
  // whereas a 404 gives no value at all; /lol-missing has no script, so the fake answers it with
  // 404. Only the 500 is an error.
  const Case cases[] = {
      {"/lol-value", R"({"a":[1,2]})"},
      {"/lol-empty", "null"},
      {"/lol-missing", "none"},
      {"/lol-failing", "GET /lol-failing returned 500: nope"},
  };
  for (const Case& c : cases) {
    // The fetch does not hold on to the client it was given.
    auto pending = [&] {
      const lcu::LcuClient client = make_client();
      return fetch_path(client, c.path);
    }();
    const FetchedPath fetched = tarn::testing::run_on(io, std::move(pending));
    EXPECT_EQ(fetched.path, c.path);
    // The outcome is a result that holds an optional value, so it is taken apart from the outside
    // in: the error first, then whether there is a value, then the value itself. Dereferencing
    // before those checks would be invalid. A JSON null dumps as "null" and so stays distinct from
    // "none".
    const std::string outcome = !fetched.outcome    ? fetched.outcome.error().to_string()
                                : *fetched.outcome ? json::dump(**fetched.outcome)
                                                   : "none";
    EXPECT_EQ(outcome, c.outcome) << c.path;
  }
}

}  // namespace
}  // namespace tarn::core
