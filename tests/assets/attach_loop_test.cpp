/*
 * Runs the attach loop on a thread of its own and steers it through two watches, one for the
 * client handle and one for the core's state, while the test thread polls the cache and the fake
 * client's request log. An attach needs both a client and a game version, and a change of version
 * or locale brings a new one. Values sent before start() are picked up as well as later ones.
 */
#include "assets/attach_loop.hpp"

#include <thread>

#include <boost/asio/executor_work_guard.hpp>
#include <gtest/gtest.h>

#include "asset_test_support.hpp"
#include "support/log_capture.hpp"

namespace tarn::assets {
namespace {

using namespace std::chrono_literals;
using testing::AssetFixture;

core::State connected(std::optional<std::string> version, std::optional<std::string> locale = "en_US") {
  core::State state;
  state.connection.client = core::ConnectedClient{std::move(locale), std::nullopt, std::move(version)};
  return state;
}

// Polls every 5 ms and asks once more after the deadline, so an overlong sleep does not by itself
// fail a test. The predicate runs on the test's thread while the loop works on another.
template <class Predicate>
bool eventually(Predicate predicate, std::chrono::milliseconds limit = 5s) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (predicate()) return true;
    std::this_thread::sleep_for(5ms);
  }
  return predicate();
}

// The attach task on a thread of its own, fed by the two watches as the core feeds them.
struct AttachLoop : AssetFixture {
  WatchSender<core::ClientSlot> client_tx{std::make_shared<const core::ClientSlot>()};
  WatchSender<core::State> state_tx{std::make_shared<const core::State>()};
  std::optional<std::future<void>> done;
  std::thread runner;
  // A member here and not in the base, so it is destroyed before the base's `io`, as AssetFixture
  // requires.
  AssetCache cache = empty_cache();

  AttachLoop() { testing::serve_game_data(lcu); }
  ~AttachLoop() override {
    // The work guard keeps io.run() from returning, so joining without this stop would hang.
    // joinable() covers a test that ended before start().
    io.stop();
    if (runner.joinable()) runner.join();
  }

  // After this the runner is inside io.run(), so the fixture's run(), attach() and open() must not
  // be used: they restart the same context.
  void start(std::chrono::milliseconds retry = 100ms) {
    done = testing::spawn_with_future(io.get_executor(), run_attach_loop(cache, client_tx.subscribe(),
                                                                         state_tx.subscribe(), AttachTimings{retry}));
    runner = std::thread([this] {
      auto work = boost::asio::make_work_guard(io);
      io.run();
    });
  }

  void connect() { client_tx.send(std::make_shared<const core::ClientSlot>(testing::client_of(lcu))); }
  void disconnect() { client_tx.send(std::make_shared<const core::ClientSlot>()); }
  void show(core::State state) { state_tx.send(std::make_shared<const core::State>(std::move(state))); }

  // A build from the client asks for this list once and an attach served from disk does not, so
  // this counts builds.
  std::size_t list_requests() { return testing::requests_under(lcu, std::string(kChampionSummaryPath)); }
  std::optional<std::string> version() {
    return cache.state().read([](const AssetState& state) { return state.version; });
  }
  bool has_client() {
    return cache.state().read([](const AssetState& state) { return state.client.has_value(); });
  }
};

TEST_F(AttachLoop, FollowsTheClientsVersionAndLocale) {
  show(connected(std::nullopt));
  start();
  connect();
  // An absence cannot be polled for, so the test waits a fixed time and then looks.
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(lcu.requests().size(), 0u) << "no game version yet";

  show(connected("14.22"));
  ASSERT_TRUE(eventually([&] { return version() == "14.22"; }));
  EXPECT_EQ(list_requests(), 1u);

  // A view change that leaves the key alone attaches nothing.
  auto same_key = connected("14.22");
  same_key.connection.client->region = "EUW";
  show(same_key);
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(lcu.requests().size(), 4u);

  show(connected("14.22", "de_DE"));
  ASSERT_TRUE(eventually([&] { return list_requests() == 2; }));
  // The request is counted before its catalog is published, hence this second wait.
  ASSERT_TRUE(eventually([&] { return current_catalog(cache)->locale == "de_DE"; }));

  disconnect();
  ASSERT_TRUE(eventually([&] { return !has_client(); }));
  EXPECT_TRUE(current_catalog(cache)) << "the catalog stays";

  // A returning client is attached again, from disk.
  connect();
  ASSERT_TRUE(eventually([&] { return has_client(); }));
  EXPECT_EQ(list_requests(), 2u);
}

TEST_F(AttachLoop, AFailedAttachIsRetriedOnTheTimer) {
  testing::LogCapture logs;
  // Fails one request only; the retry gets the fixture's standing answer.
  lcu.answer_once("GET", std::string(kPerksPath), testing::respond(500, R"({"message":"starting"})"));
  show(connected("14.22"));
  connect();
  start(100ms);
  ASSERT_TRUE(eventually([&] { return version() == "14.22"; }, 2s)) << "retried well before the product's 5 s";
  // Takes the first message, as the successful retry may log more after it.
  EXPECT_EQ(logs.messages("tarn_assets").front(),
            "attaching assets to the League client: GET /lol-game-data/assets/v1/perks.json returned 500: starting");
}

TEST_F(AttachLoop, AnyWakeUpRetriesAFailedAttach) {
  lcu.answer_once("GET", std::string(kPerksPath), testing::respond(500, R"({"message":"starting"})"));
  show(connected("14.22"));
  connect();
  // With a timer this long, only the later state change can cause the retry.
  start(10min);
  ASSERT_TRUE(eventually([&] { return list_requests() == 1; }));
  // The list request shows that the attempt has begun; the pause lets it fail before the new state
  // arrives.
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(version());

  // The same key with another region: only the failed attach makes it attach.
  auto same_key = connected("14.22");
  same_key.connection.client->region = "EUW";
  show(same_key);
  ASSERT_TRUE(eventually([&] { return version() == "14.22"; }));
  EXPECT_EQ(list_requests(), 2u);
}

TEST_F(AttachLoop, EndsWhenTheCoreGoesAway) {
  start();
  {
    // The sender dies at the closing brace while `state_tx` lives on, so losing one watch has to
    // be enough to end the loop.
    auto gone = std::move(client_tx);
  }
  ASSERT_EQ(done->wait_for(5s), std::future_status::ready);
  // Rethrows whatever the loop may have thrown, so it must have ended by returning.
  done->get();
}

}  // namespace
}  // namespace tarn::assets
