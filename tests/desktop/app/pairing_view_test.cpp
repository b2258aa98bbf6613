/*
 * Follows a pairing state on its way to the window: pairing_view turns it into a view relative to
 * a given time, pairing_view_json writes that as JSON, and pass_pairing_to_window sends one such
 * payload for each change it sees on a watch. The first tests check the conversion alone. The
 * others drive the coroutine through WatchFixture, whose sender must be destroyed for the
 * coroutine to end, and compare both the payloads and the log lines.
 */
#include "desktop/app/pairing_view.hpp"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/app/pairing_watch.hpp"
#include "support/async_run.hpp"
#include "support/log_capture.hpp"

namespace tarn::desktop {
namespace {

using namespace std::chrono_literals;
using server::PairingState;
namespace states = server::pairing;

server::Device device_named(std::string name) {
  server::Device device;
  device.id = "0123456789abcdef";
  device.name = std::move(name);
  return device;
}

// The same instant builds the deadline and is passed in as the current time, so 120 seconds left
// is exact however slowly the test runs. The quotes in the device name must come out escaped.
TEST(PairingView, EveryStateAsTheWindowReadsIt) {
  const auto now = std::chrono::steady_clock::now();
  const struct {
    PairingState state;
    std::string json;
  } cases[] = {
      {states::Idle{}, R"({"kind":"idle"})"},
      {states::Waiting{"123456", now + 120s}, R"({"kind":"waiting","code":"123456","seconds_left":120})"},
      {states::InProgress{}, R"({"kind":"in_progress"})"},
      {states::Paired{device_named("Pixel \"8\"")}, R"({"kind":"paired","name":"Pixel \"8\""})"},
      {states::Failed{"wrong code"}, R"({"kind":"failed","reason":"wrong code"})"},
      {states::Expired{}, R"({"kind":"expired"})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pairing_view_json(pairing_view(c.state, now)), c.json);
  }
}

// Seconds are cut, not rounded: 119900 ms gives 119 and 999 ms gives 0. The result is unsigned, so
// a deadline already passed has to be held at 0; -5 s would otherwise wrap to a huge number.
TEST(PairingView, SecondsLeftDropsFractionsAndStopsAtZero) {
  const auto now = std::chrono::steady_clock::now();
  const struct {
    std::chrono::steady_clock::duration left;
    std::uint64_t seconds;
  } cases[] = {
      {120s, 120},    {119900ms, 119}, {1s, 1},    {999ms, 0},
      {1ns, 0},       {0s, 0},         {-1ns, 0},  {-5s, 0},
      {120001ms, 120},
  };
  for (const auto& c : cases) {
    const auto view = pairing_view(states::Waiting{"000001", now + c.left}, now);
    ASSERT_TRUE(std::holds_alternative<pairing_views::Waiting>(view));
    EXPECT_EQ(std::get<pairing_views::Waiting>(view).seconds_left, c.seconds)
        << std::chrono::duration_cast<std::chrono::nanoseconds>(c.left).count() << " ns";
  }
}

// A pairing holder of its own and a window that records what reaches it.
struct WatchFixture {
  // Optional so that a test can destroy the sender with reset(), which is what ends the watch.
  // publish() must not be called after that.
  std::optional<WatchSender<PairingState>> sender{std::make_shared<const PairingState>(states::Idle{})};
  std::vector<std::string> sent;

  void publish(PairingState state) { sender->send(std::make_shared<const PairingState>(std::move(state))); }
};

// The waiting state is published before subscribe(), so the receiver counts it as already seen.
// With the sender gone before the coroutine first waits, it has nothing to pass on and just logs
// its end.
TEST(PairingWatch, NothingIsSentAtStartAndTheEndIsLogged) {
  testing::LogCapture logs;
  WatchFixture fixture;
  fixture.publish(states::Waiting{"111111", std::chrono::steady_clock::now() + 60s});
  auto receiver = fixture.sender->subscribe();
  testing::run_coroutine([&](boost::asio::io_context&) -> boost::asio::awaitable<void> {
    fixture.sender.reset();
    co_await pass_pairing_to_window(
        [&](std::string payload) -> std::optional<std::string> {
          fixture.sent.push_back(std::move(payload));
          return std::nullopt;
        },
        std::move(receiver));
  });
  EXPECT_TRUE(fixture.sent.empty());
  EXPECT_EQ(logs.messages("tarn_desktop"), std::vector<std::string>{"pairing watch ended"});
}

TEST(PairingWatch, EachPublicationReachesTheWindowInTurn) {
  testing::LogCapture logs;
  WatchFixture fixture;
  auto receiver = fixture.sender->subscribe();
  // The window answers each event by letting the holder publish the next
  // state; after the last the holder goes away.
  std::vector<PairingState> next{states::InProgress{}, states::Paired{device_named("Phone")}, states::Idle{},
                                 states::Idle{}};
  // Counts the states handed out from inside emit. The first payload comes from the publication in
  // the coroutine below, the next four from this list, and the fifth call finds the list used up
  // and drops the sender: five payloads in all. Publishing only from emit keeps one state from
  // overwriting another that is still unsent.
  std::size_t published = 0;
  auto emit = [&](std::string payload) -> std::optional<std::string> {
    fixture.sent.push_back(std::move(payload));
    if (published < next.size()) {
      fixture.publish(next[published++]);
    } else {
      fixture.sender.reset();
    }
    return std::nullopt;
  };
  testing::run_coroutine([&](boost::asio::io_context&) -> boost::asio::awaitable<void> {
    fixture.publish(states::Waiting{"222222", std::chrono::steady_clock::now() + 120s});
    co_await pass_pairing_to_window(emit, std::move(receiver));
  });
  ASSERT_EQ(fixture.sent.size(), 5u);
  // The prefix stops after the first digit because some time passes between publishing and
  // sending, so 120 may already read 119.
  EXPECT_TRUE(fixture.sent[0].starts_with(R"({"kind":"waiting","code":"222222","seconds_left":1)"));
  EXPECT_EQ(fixture.sent[1], R"({"kind":"in_progress"})");
  EXPECT_EQ(fixture.sent[2], R"({"kind":"paired","name":"Phone"})");
  // The same state published again is sent again.
  EXPECT_EQ(fixture.sent[3], R"({"kind":"idle"})");
  EXPECT_EQ(fixture.sent[4], R"({"kind":"idle"})");
  const auto messages = logs.messages("tarn_desktop");
  ASSERT_EQ(messages.size(), 6u);
  for (std::size_t at = 0; at < 5; ++at) EXPECT_EQ(messages[at], "pairing update sent to the window");
  EXPECT_EQ(messages[5], "pairing watch ended");
}

// All three states are published before the coroutine first looks, and a watch keeps just the
// newest, so only the paired state arrives. It is still delivered although the sender is already
// gone.
TEST(PairingWatch, QuickPublicationsArriveAsTheLastAndFailuresAreWarnedNotRetried) {
  testing::LogCapture logs;
  WatchFixture fixture;
  auto receiver = fixture.sender->subscribe();
  testing::run_coroutine([&](boost::asio::io_context&) -> boost::asio::awaitable<void> {
    fixture.publish(states::Waiting{"333333", std::chrono::steady_clock::now() + 120s});
    fixture.publish(states::InProgress{});
    fixture.publish(states::Paired{device_named("Tablet")});
    fixture.sender.reset();
    co_await pass_pairing_to_window(
        [&](std::string payload) -> std::optional<std::string> {
          fixture.sent.push_back(std::move(payload));
          // A returned text means the send failed, while nullopt means it worked. The failure
          // costs one warning; the payload isn't sent again and the watch goes on to its normal
          // end.
          return "the window is gone";
        },
        std::move(receiver));
  });
  EXPECT_EQ(fixture.sent, std::vector<std::string>{R"({"kind":"paired","name":"Tablet"})"});
  EXPECT_EQ(logs.lines(), (std::vector<std::string>{
                              "WARN tarn_desktop: couldn't tell the window about pairing: the window is gone",
                              "DEBUG tarn_desktop: pairing watch ended"}));
}

}  // namespace
}  // namespace tarn::desktop
