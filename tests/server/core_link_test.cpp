// The core link against a stand-in core: the raw command channel and state
// watch of a handle, driven by the test.
#include "server/core_link.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

#include "common/channel.hpp"
#include "support/async_run.hpp"

namespace tarn::server {
namespace {

namespace asio = boost::asio;
using core::CommandError;
using core::CommandResult;
using core::ErrorKind;

// What execute() has to report once the core is gone. Tests compare it through describe(), so both
// the kind and the message count.
const CommandError kCoreStopped{ErrorKind::Internal, "core stopped"};

// The core's ends of a handle's channels.
struct StandInCore {
  // Each factory returns both ends of a channel. The core's ends, the state sender and the command
  // receiver, stay here; the opposite ends go into the handle that the link is made from. The
  // client sender is a local and ends with the constructor.
  StandInCore() {
    auto [state_tx, state_rx] = make_watch(std::make_shared<const core::State>());
    auto [client_tx, client_rx] = make_watch(std::make_shared<const core::ClientSlot>());
    auto [commands_tx, commands_rx] = make_channel<core::CommandRequest>(core::kCommandCapacity);
    state = std::move(state_tx);
    commands.emplace(std::move(commands_rx));
    link = make_core_link(core::CoreHandle{std::move(state_rx), std::move(client_rx), std::move(commands_tx)});
  }

  std::optional<WatchSender<core::State>> state;
  // Resetting this ends the core as far as the link can tell: the receiver is destroyed and the
  // command channel closes.
  std::optional<Receiver<core::CommandRequest>> commands;
  std::shared_ptr<const CoreLink> link;
};

// The id serves as a tag, so a test can tell which command arrived and in what order.
core::Command kick(std::uint64_t summoner_id) { return core::commands::Kick{summoner_id}; }

// "ok", or the error's kind and message.
std::string describe(const CommandResult& result) {
  if (result) return "ok";
  // The kind is printed as its number, so two errors with the same message but different kinds
  // still compare unequal.
  return std::to_string(static_cast<int>(result.error().kind)) + " " + result.error().message;
}

// Has to stay below kCoreStopped: objects at namespace scope in one file are initialised in the
// order they are written.
const std::string kStoppedText = describe(CommandResult(kCoreStopped));

std::size_t finished(const std::vector<std::optional<CommandResult>>& outcomes) {
  std::size_t count = 0;
  for (const auto& outcome : outcomes) count += outcome.has_value();
  return count;
}

// 65 commands on their way into a core that takes none: 64 fill the channel,
// the last waits for room. Each outcome lands in its slot.
struct FullChannel : ::testing::Test {
  void SetUp() override {
    // Sized before anything is spawned, because the completion of command i writes outcomes[i].
    outcomes.resize(65);
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
      asio::co_spawn(io, core.link->execute(kick(i)), [this, i](std::exception_ptr, CommandResult result) {
        outcomes[i] = std::move(result);
      });
    }
    // Runs whatever is ready without blocking, which takes every command as far as its wait for a
    // reply or for room. The figures here and in the cases below assume a kCommandCapacity of 64.
    io.poll();
    ASSERT_EQ(finished(outcomes), 0u);
  }

  // The context goes first, with the operations that fill the slots.
  std::vector<std::optional<CommandResult>> outcomes;
  StandInCore core;
  asio::io_context io;
};

TEST(CoreLink, AStoppedCoreAnswersCoreStoppedAtOnce) {
  StandInCore core;
  // The receiver is gone before the first command, so no request can be queued; the loop shows
  // that later calls get the same answer as the first.
  core.commands.reset();
  testing::run_coroutine([&](asio::io_context&) -> asio::awaitable<void> {
    for (int i = 0; i < 3; ++i) {
      const CommandResult result = co_await core.link->execute(kick(1));
      EXPECT_EQ(describe(result), kStoppedText);
    }
  });
}

TEST(CoreLink, TheCoresAnswerComesBackUnchanged) {
  const CommandResult answers[] = {
      CommandResult(),
      CommandResult(CommandError{ErrorKind::NotConnected, "League client not connected"}),
      CommandResult(CommandError{ErrorKind::Rejected, "Queue is full"}),
  };
  for (const CommandResult& answer : answers) {
    StandInCore core;
    testing::run_coroutine([&](asio::io_context& io) -> asio::awaitable<void> {
      // The core's side runs as a second coroutine on the same context: execute() suspends until a
      // reply comes, so the answer has to be sent from elsewhere.
      asio::co_spawn(
          io,
          [&]() -> asio::awaitable<void> {
            auto request = co_await core.commands->receive();
            EXPECT_EQ(request->cmd, kick(42));
            request->reply.send(answer);
          },
          asio::detached);
      const CommandResult result = co_await core.link->execute(kick(42));
      EXPECT_EQ(describe(result), describe(answer));
    });
  }
}

TEST(CoreLink, ADroppedRequestAnswersCoreStopped) {
  StandInCore core;
  testing::run_coroutine([&](asio::io_context& io) -> asio::awaitable<void> {
    asio::co_spawn(
        io,
        [&]() -> asio::awaitable<void> {
          std::optional<core::CommandRequest> taken = co_await core.commands->receive();
          EXPECT_TRUE(taken);
          // The reply end is destroyed with the request, and that alone ends the wait: the command
          // receiver is still open.
          taken.reset();  // dropped unanswered
        },
        asio::detached);
    const CommandResult result = co_await core.link->execute(kick(1));
    EXPECT_EQ(describe(result), kStoppedText);
  });
}

TEST(CoreLink, NothingIsSentUntilTheOperationIsAwaited) {
  StandInCore core;
  asio::io_context io;
  {
    // An awaitable does not start until it is awaited or spawned. This one is destroyed at the end
    // of the block without having run.
    auto abandoned = core.link->execute(kick(1));
    auto kept = core.link->execute(kick(2));
    EXPECT_FALSE(core.commands->try_receive().value) << "made, not awaited";
    asio::co_spawn(io, std::move(kept), asio::detached);
  }
  io.poll();
  auto sent = core.commands->try_receive().value;
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->cmd, kick(2));
  // Only kick(2) came through, so the abandoned operation left nothing in the channel, either when
  // made or when destroyed.
  EXPECT_FALSE(core.commands->try_receive().value);
}

TEST_F(FullChannel, TheSixtyFifthCommandWaitsForRoom) {
  // The core takes one; the waiting command moves in behind the others.
  auto first = core.commands->try_receive().value;
  ASSERT_TRUE(first);
  EXPECT_EQ(first->cmd, kick(0));
  first->reply.send(CommandResult());
  // One poll does two things: the answered command finishes, and the 65th moves into the place
  // that was freed.
  io.poll();
  EXPECT_EQ(finished(outcomes), 1u);
  // Keeping the requests keeps their reply ends alive. The 64 are the 63 left from the first fill,
  // ids 1 to 63, and the one that waited, id 64.
  std::vector<core::CommandRequest> queued;
  while (auto request = core.commands->try_receive().value) queued.push_back(std::move(*request));
  ASSERT_EQ(queued.size(), 64u);
  EXPECT_EQ(queued.front().cmd, kick(1));
  EXPECT_EQ(queued.back().cmd, kick(64));
}

TEST_F(FullChannel, WaitingCommandsGetCoreStoppedWhenTheCoreEnds) {
  core.commands.reset();  // the queued requests go with the channel
  io.poll();
  // Both kinds of waiting end here: 64 commands lose their reply end with the queue, and one loses
  // the channel it was waiting to enter.
  ASSERT_EQ(finished(outcomes), 65u);
  for (const auto& outcome : outcomes) EXPECT_EQ(describe(*outcome), kStoppedText);
}

TEST(CoreLink, EverySubscriberReadsTheCurrentView) {
  StandInCore core;
  core::State lobby;
  lobby.phase = core::Phase::Lobby;
  core.state->send(std::make_shared<const core::State>(lobby));

  auto early = core.link->subscribe_state();
  EXPECT_TRUE(early.has_changed()) << "the link's mark is never advanced";
  EXPECT_EQ(early.borrow_and_update()->phase, core::Phase::Lobby);
  EXPECT_FALSE(early.has_changed());

  core::State select;
  select.phase = core::Phase::ChampSelect;
  core.state->send(std::make_shared<const core::State>(select));
  auto late = core.link->subscribe_state();
  EXPECT_EQ(late.borrow_and_update()->phase, core::Phase::ChampSelect);
  // Each subscriber has its own mark: late has just read this state, yet early still counts it as
  // new.
  EXPECT_TRUE(early.has_changed());
  EXPECT_EQ(early.borrow_and_update()->phase, core::Phase::ChampSelect);
}

}  // namespace
}  // namespace tarn::server
