// The first-run window's one decision: when it is made (a connected view,
// the view's end, the time limit) and what it is (busy phases keep the
// window hidden and say why).
#include "desktop/app/first_run_window.hpp"

#include <algorithm>
#include <optional>

#include <boost/asio/post.hpp>
#include <gtest/gtest.h>

#include "support/async_run.hpp"
#include "support/log_capture.hpp"

namespace tarn::desktop {
namespace {

using namespace std::chrono_literals;
using core::Phase;
using testing::LogCapture;
using testing::run_coroutine;

// Long enough that a decision made in time cannot have come from the limit.
constexpr std::chrono::milliseconds kNoLimit = std::chrono::hours(1);

// Builds one view to publish. The phase is set whether or not a client is present, so a test can
// show that a phase without a client does not decide. The client's own values are arbitrary.
std::shared_ptr<const core::State> view_of(bool connected, Phase phase) {
  core::State state;
  if (connected) state.connection.client = core::ConnectedClient{"en_GB", "EUW", "14.12.1"};
  state.phase = phase;
  return std::make_shared<const core::State>(std::move(state));
}

// What one run returned and how often it called the show function. A count, unlike a flag, also
// catches a window opened twice.
struct Decision {
  WindowAtStart outcome;
  int shown = 0;
};

// Five phases keep the window closed: ReadyCheck, ChampSelect, GameStart, InProgress and
// Reconnect. Every other phase listed opens it, Unknown and the error phases included. The first
// view is already connected, so the decision needs no further view.
TEST(FirstRunWindow, AConnectedClientDecidesAtOnceByItsPhase) {
  const std::pair<Phase, bool> cases[] = {
      {Phase::None, true},          {Phase::Lobby, true},          {Phase::Matchmaking, true},
      {Phase::CheckedIntoTournament, true}, {Phase::ReadyCheck, false}, {Phase::ChampSelect, false},
      {Phase::GameStart, false},    {Phase::FailedToLaunch, true}, {Phase::InProgress, false},
      {Phase::Reconnect, false},    {Phase::WaitingForStats, true}, {Phase::PreEndOfGame, true},
      {Phase::EndOfGame, true},     {Phase::TerminatedInError, true}, {Phase::Unknown, true},
  };
  for (const auto& [phase, opens] : cases) {
    SCOPED_TRACE(std::string(core::phase_name(phase)));
    // A new capture for each phase, so the count below covers this run alone.
    LogCapture logs;
    WatchSender<core::State> sender(view_of(true, phase));
    Decision decision{};
    run_coroutine([&](auto&) -> boost::asio::awaitable<void> {
      decision.outcome = co_await open_window_at_start([&] { ++decision.shown; }, sender.subscribe(), kNoLimit);
    });
    EXPECT_EQ(decision.outcome, opens ? WindowAtStart::Shown : WindowAtStart::ClientBusy);
    EXPECT_EQ(decision.shown, opens ? 1 : 0);
    const std::string busy_line = "INFO tarn_desktop: not opening the window: the client is busy phase=" +
                                  std::string(core::phase_name(phase));
    const auto lines = logs.lines();
    // A busy phase must log its reason exactly once, and a phase that opens the window must not
    // log it at all.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), busy_line), opens ? 0 : 1);
  }
}

TEST(FirstRunWindow, WithoutAClientTheWindowOpensWhenTheWaitRunsOut) {
  // The sender stays alive and sends nothing, so neither a new view nor the view's end can finish
  // the wait; only the 20 ms limit can.
  WatchSender<core::State> sender(view_of(false, Phase::None));
  Decision decision{};
  run_coroutine([&](auto&) -> boost::asio::awaitable<void> {
    decision.outcome = co_await open_window_at_start([&] { ++decision.shown; }, sender.subscribe(), 20ms);
  });
  EXPECT_EQ(decision.outcome, WindowAtStart::Shown);
  EXPECT_EQ(decision.shown, 1);
}

TEST(FirstRunWindow, TheFirstConnectedViewDecidesWithItsPhase) {
  // Disconnected at first; the client connects in champion select later.
  WatchSender<core::State> sender(view_of(false, Phase::None));
  Decision decision{};
  // The second post gives the waiting task a turn between the two views. With both sends in one
  // handler it could not run in between, and the disconnected Lobby view might go unseen.
  run_coroutine([&](boost::asio::io_context& io) -> boost::asio::awaitable<void> {
    // Runs once the task below waits on the view.
    boost::asio::post(io, [&] {
      sender.send(view_of(false, Phase::Lobby));
      boost::asio::post(io, [&] { sender.send(view_of(true, Phase::ChampSelect)); });
    });
    decision.outcome = co_await open_window_at_start([&] { ++decision.shown; }, sender.subscribe(), kNoLimit);
  });
  // Lobby would have opened the window, so this outcome shows that the disconnected view was
  // passed over and the connected one decided.
  EXPECT_EQ(decision.outcome, WindowAtStart::ClientBusy);
  EXPECT_EQ(decision.shown, 0);
}

// When no further view can come, waiting out the limit would gain nothing. The last view's phase
// decides even though no client ever connected: Lobby opens the window and InProgress keeps it
// closed.
TEST(FirstRunWindow, AnEndedViewDecidesAtOnceOnTheLastView) {
  const std::pair<Phase, WindowAtStart> cases[] = {
      {Phase::Lobby, WindowAtStart::Shown},
      {Phase::InProgress, WindowAtStart::ClientBusy},
  };
  for (const auto& [phase, outcome] : cases) {
    SCOPED_TRACE(std::string(core::phase_name(phase)));
    // Held in an optional so that reset() can destroy the sender, and so end the view, while the
    // subscription lives on.
    std::optional<WatchSender<core::State>> sender(std::in_place, view_of(false, Phase::None));
    auto view = sender->subscribe();
    // Sent after subscribing and before the sender goes, so the waiter has to take up this last
    // view and not the one it subscribed to, whose phase was None.
    sender->send(view_of(false, phase));
    sender.reset();
    Decision decision{};
    run_coroutine([&](auto&) -> boost::asio::awaitable<void> {
      decision.outcome = co_await open_window_at_start([&] { ++decision.shown; }, view, kNoLimit);
    });
    EXPECT_EQ(decision.outcome, outcome);
    EXPECT_EQ(decision.shown, outcome == WindowAtStart::Shown ? 1 : 0);
  }
}

}  // namespace
}  // namespace tarn::desktop
