// The main loop's wait over its six sources, its end, and the command
// channel's back-pressure.
#include <deque>
#include <future>
#include <thread>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_future.hpp>
#include <gtest/gtest.h>

#include "core/engine/core_sources.hpp"
#include "core/raw/tracked_paths.hpp"
#include "core_fixture.hpp"
#include "support/async_run.hpp"

namespace tarn::core::testing {
namespace {

namespace asio = boost::asio;
using tarn::testing::respond;

struct Channels {
  Channels() {
    std::tie(events_tx, events_rx) = make_channel<lcu::LcuEvent>(lcu::kLcuEventCapacity);
    std::tie(commands_tx, commands_rx) = make_channel<CommandRequest>(kCommandCapacity);
    std::tie(names_tx, names_rx) = make_unbounded_channel<SummonerName>();
  }
  std::optional<lcu::LcuEventSender> events_tx;
  std::optional<lcu::LcuEventReceiver> events_rx;
  std::optional<Sender<CommandRequest>> commands_tx;
  std::optional<Receiver<CommandRequest>> commands_rx;
  std::optional<NamesSender> names_tx;
  std::optional<NamesReceiver> names_rx;
};

// Each wait starts its scan where the test says.
PickIndex starts_at(std::shared_ptr<std::deque<std::size_t>> starts) {
  return [starts](std::size_t) {
    const std::size_t start = starts->empty() ? 0 : starts->front();
    if (!starts->empty()) starts->pop_front();
    return start;
  };
}

TEST(CoreSourcesTest, EachWaitGivesOneReadySourceFromItsRandomStart) {
  Channels c;
  // Every source is ready: one value in each channel, every first tick due.
  c.events_tx->try_send(lcu::LcuEvent(lcu::Disconnected{}));
  auto [reply, unused] = make_oneshot<CommandResult>();
  c.commands_tx->try_send(CommandRequest{Command{commands::LeaveLobby{}}, std::move(reply)});
  c.names_tx->send(SummonerName{7, std::nullopt});
  auto starts = std::make_shared<std::deque<std::size_t>>(std::deque<std::size_t>{4, 4, 2, 5, 0, 1, 3});
  // Start 4 gives the chat tick; at 4 again it is taken, so the scan moves
  // on to the lobby resync; and so on, one source per wait.
  const std::vector<std::size_t> expected{4, 5, 2, 0, 1, 3};
  tarn::testing::run_coroutine([&](asio::io_context& io) -> asio::awaitable<void> {
    CoreSources sources(io.get_executor(), std::move(*c.events_rx), std::move(*c.commands_rx),
                        std::move(*c.names_rx), CoreTimings{10s, 10s, 10s, 1s}, starts_at(starts));
    for (std::size_t turn = 0; turn < expected.size(); ++turn) {
      const auto event = co_await sources.next_core_event();
      EXPECT_EQ(event.index(), expected[turn]) << "turn " << turn;
    }
  });
}

TEST(CoreSourcesTest, ALateTickComesOnceAndTheScheduleKeepsItsPlace) {
  Channels c;
  // Long enough that the half-period windows below hold on a loaded machine.
  const auto period = 400ms;
  const auto hold = 3 * period + period / 2;
  std::vector<std::pair<std::size_t, IntervalClock::duration>> chat_ticks;
  tarn::testing::run_coroutine([&](asio::io_context& io) -> asio::awaitable<void> {
    const auto created = IntervalClock::now();
    CoreSources sources(io.get_executor(), std::move(*c.events_rx), std::move(*c.commands_rx),
                        std::move(*c.names_rx), CoreTimings{1h, period, 1h, 1s}, PickIndex{});
    for (int turn = 0; turn < 5; ++turn) {
      const auto event = co_await sources.next_core_event();
      if (event.index() == 4) chat_ticks.emplace_back(turn, IntervalClock::now() - created);
      // A handler that holds the loop for three and a half periods.
      const bool first_chat_tick = chat_ticks.size() == 1 && event.index() == 4;
      if (first_chat_tick) {
        co_await tarn::testing::sleep_for(hold);
      }
    }
  });
  // The first three turns are the three first ticks, due at once; then the
  // late tick at three and a half periods comes once, and the next at four
  // periods, not at four and a half.
  ASSERT_EQ(chat_ticks.size(), 3u);
  EXPECT_LT(chat_ticks[0].second, period / 2);
  EXPECT_GE(chat_ticks[1].second, hold);
  EXPECT_LT(chat_ticks[1].second, 4 * period);
  EXPECT_GE(chat_ticks[2].second, 4 * period);
  EXPECT_LT(chat_ticks[2].second, 4 * period + period / 2)
      << "realigned to the schedule, not a period after the late tick";
}

// run_core on a strand of a runtime of its own, with channels the test holds.
class RunCoreTest : public ::testing::Test {
 protected:
  void start() {
    auto parts = make_core(runtime_.executor());
    state_ = std::move(parts.state);
    client_ = std::move(parts.client);
    done_ = asio::co_spawn(asio::make_strand(runtime_.executor()),
                           run_core(std::move(parts.core), std::move(*c_.events_rx), std::move(*c_.commands_rx),
                                    std::move(parts.names), PickIndex{}),
                           asio::use_future);
  }

  CoreHandle handle() const { return CoreHandle{*state_, *client_, *c_.commands_tx}; }

  std::future<CommandResult> execute(const CoreHandle& handle) {
    return asio::co_spawn(runtime_.executor(), handle.execute(Command{commands::LeaveLobby{}}), asio::use_future);
  }

  // First, so that it ends last: the clients the watches still hold belong to it.
  Runtime runtime_{2, 2};
  tarn::testing::FakeLcu lcu_;
  Channels c_;
  std::optional<WatchReceiver<State>> state_;
  std::optional<WatchReceiver<ClientSlot>> client_;
  std::future<void> done_;
};

TEST_F(RunCoreTest, EndsWhenTheSupervisorEndsAndThenAnswersCoreStopped) {
  start();
  const CoreHandle core = handle();
  c_.events_tx.reset();
  tarn::testing::expect_finishes(done_);
  EXPECT_TRUE(core.state.is_closed());
  EXPECT_TRUE(core.client.is_closed());
  const auto result = execute(core).get();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), (CommandError{ErrorKind::Internal, "core stopped"}));
}

TEST_F(RunCoreTest, EndsWhenEveryCommandSenderIsGoneEvenWhileConnected) {
  auto client = lcu::LcuClient::create(lcu_.credentials(), nullptr, lcu::ClientOptions{lcu_.root_pem(), 2s});
  ASSERT_TRUE(client);
  start();
  c_.events_tx->try_send(lcu::LcuEvent(lcu::Connected{*client, lcu_.credentials()}));
  ASSERT_TRUE(lcu_.wait_for_requests(15));
  c_.commands_tx.reset();
  tarn::testing::expect_finishes(done_);
  EXPECT_TRUE(state_->is_closed());
}

TEST_F(RunCoreTest, ASixtyFifthSenderWaitsWhileTheLoopIsBusy) {
  // Every request of the connect handling takes a while: the loop is busy.
  auto slow = respond(404);
  slow.delay = 600ms;
  for (const auto path : TRACKED_PATHS) lcu_.answer("GET", std::string(path), slow);
  auto client = lcu::LcuClient::create(lcu_.credentials(), nullptr, lcu::ClientOptions{lcu_.root_pem(), 5s});
  ASSERT_TRUE(client);
  start();
  c_.events_tx->try_send(lcu::LcuEvent(lcu::Connected{*client, lcu_.credentials()}));
  ASSERT_TRUE(lcu_.wait_for_requests(15));

  const CoreHandle core = handle();
  std::vector<std::future<CommandResult>> results;
  for (std::size_t i = 0; i < kCommandCapacity + 1; ++i) results.push_back(execute(core));
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(results.back().wait_for(0s), std::future_status::timeout);
  auto [reply, unused] = make_oneshot<CommandResult>();
  CommandRequest probe{Command{commands::LeaveLobby{}}, std::move(reply)};
  EXPECT_EQ(c_.commands_tx->try_send(std::move(probe)), SendStatus::full) << "64 are queued";

  // Once the loop is free, every command is handed on and answered.
  for (auto& result : results) {
    ASSERT_EQ(result.wait_for(10s), std::future_status::ready);
    const auto answer = result.get();
    if (!answer) {
      EXPECT_NE(answer.error().message, "core stopped");
    }
  }
  c_.events_tx.reset();
  tarn::testing::expect_finishes(done_);
}

}  // namespace
}  // namespace tarn::core::testing
