// The pairing code's slot, deadline and published states.
#include "server/pairing/pairing_manager.hpp"

#include <thread>

#include <gtest/gtest.h>

#include "support/async_run.hpp"

namespace tarn::server {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Draws that give the codes 000001, 000002, ... in turn.
class CountingRandom final : public crypto::RandomSource {
 public:
  crypto::CryptoResult<void> fill(std::span<std::uint8_t> out) override {
    std::lock_guard lock(mutex_);
    ++next_;
    // Writes the counter lowest byte first, so the third call fills a four-byte span with 03 00 00
    // 00.
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<std::uint8_t>(next_ >> (8 * i));
    return {};
  }

 private:
  std::mutex mutex_;
  std::uint32_t next_ = 0;
};

class FailingRandom final : public crypto::RandomSource {
 public:
  crypto::CryptoResult<void> fill(std::span<std::uint8_t>) override { return crypto::CryptoError::random("no source"); }
};

struct ManagerFixture : ::testing::Test {
  // A clock moved by hand, so deadlines are tested to the second without waiting.
  Clock::time_point now = Clock::time_point{} + 1000s;
  // The lambda reads `now` at each call, so advancing the member moves the manager's time. `now`
  // is declared first so that it has a value before the manager can ask for it.
  PairingManager manager{std::make_shared<CountingRandom>(), [this] { return now; }};
  WatchReceiver<PairingState> states = manager.subscribe();
};

TEST_F(ManagerFixture, NewManagerIsIdle) {
  EXPECT_EQ(*states.borrow(), PairingState(pairing::Idle{}));
  // The value present at subscription counts as seen; only a later publication sets the flag.
  EXPECT_FALSE(states.has_changed());
}

// The deadline itself is already too late: at 119 s the code is taken, at exactly 120 s it is not.
TEST_F(ManagerFixture, CodeIsTakenBeforeTheDeadlineOnly) {
  struct Case {
    const char* name;
    std::chrono::seconds after;
    bool taken;
  };
  const Case cases[] = {{"at once", 0s, true}, {"after 119 s", 119s, true}, {"at 120 s", 120s, false},
                        {"after 121 s", 121s, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Kept because `now` moves on below and is not reset between rows; the expected deadline
    // counts from the moment of showing.
    const Clock::time_point shown = now;
    const auto code = manager.show_code(120s);
    ASSERT_TRUE(code);
    // Reading with the update marks the state as seen, so each later check concerns only what was
    // published after it.
    EXPECT_EQ(*states.borrow_and_update(), PairingState(pairing::Waiting{*code, shown + 120s}));
    now += c.after;
    const auto taken = manager.take_code();
    if (c.taken) {
      EXPECT_EQ(taken, code);
      EXPECT_EQ(*states.borrow_and_update(), PairingState(pairing::InProgress{}));
    } else {
      EXPECT_EQ(taken, std::nullopt);
      EXPECT_EQ(*states.borrow_and_update(), PairingState(pairing::Expired{}));
      // The expired code is gone: a second try publishes nothing.
      EXPECT_EQ(manager.take_code(), std::nullopt);
      EXPECT_FALSE(states.has_changed());
    }
  }
}

TEST_F(ManagerFixture, ACodeIsTakenOnce) {
  ASSERT_TRUE(manager.show_code(120s));
  EXPECT_TRUE(manager.take_code());
  // Marks the states published by the first take as seen, so the last check speaks of the second
  // take alone.
  states.borrow_and_update();
  EXPECT_EQ(manager.take_code(), std::nullopt);
  EXPECT_FALSE(states.has_changed());
}

TEST_F(ManagerFixture, OfTwoRacingAttemptsExactlyOneTakesTheCode) {
  // Repeated because a single round could pass by luck of scheduling. The threads only read `now`,
  // so the hand-moved clock needs no lock.
  for (int round = 0; round < 50; ++round) {
    ASSERT_TRUE(manager.show_code(120s));
    std::optional<std::string> first;
    std::optional<std::string> second;
    std::thread a([&] { first = manager.take_code(); });
    std::thread b([&] { second = manager.take_code(); });
    a.join();
    b.join();
    // True when exactly one thread got the code; it fails both when two did and when neither did.
    EXPECT_NE(first.has_value(), second.has_value()) << "round " << round;
  }
}

TEST_F(ManagerFixture, ANewCodeReplacesTheShownOne) {
  const auto old_code = manager.show_code(120s);
  const auto new_code = manager.show_code(120s);
  ASSERT_TRUE(old_code && new_code);
  // Certain only because CountingRandom never repeats here; real draws could give the same code
  // twice.
  EXPECT_NE(*old_code, *new_code);
  EXPECT_EQ(manager.take_code(), new_code);
}

TEST_F(ManagerFixture, ClearCodeAlwaysPublishesIdle) {
  states.borrow_and_update();
  manager.clear_code();
  // The state was Idle before the call as well, so publishing an equal value still wakes
  // receivers.
  EXPECT_TRUE(states.has_changed());
  EXPECT_EQ(*states.borrow_and_update(), PairingState(pairing::Idle{}));
  ASSERT_TRUE(manager.show_code(120s));
  manager.clear_code();
  EXPECT_EQ(*states.borrow_and_update(), PairingState(pairing::Idle{}));
  EXPECT_EQ(manager.take_code(), std::nullopt);
}

TEST_F(ManagerFixture, FinishClearsEvenACodeShownDuringTheAttempt) {
  ASSERT_TRUE(manager.show_code(120s));
  ASSERT_TRUE(manager.take_code());
  // A new code may be shown while an attempt is running. It fills the slot again, and finish() has
  // to empty it.
  ASSERT_TRUE(manager.show_code(120s));
  const Device device{"00112233445566aa", "Phone", {}, 10, std::nullopt};
  manager.finish(device);
  EXPECT_EQ(*states.borrow_and_update(), PairingState(pairing::Paired{device}));
  EXPECT_EQ(manager.take_code(), std::nullopt);

  ASSERT_TRUE(manager.show_code(120s));
  ASSERT_TRUE(manager.take_code());
  // finish() takes either a device or a reason, and the type of the argument decides between
  // Paired and Failed.
  manager.finish(std::string("wrong code"));
  EXPECT_EQ(*states.borrow_and_update(), PairingState(pairing::Failed{"wrong code"}));
}

TEST(PairingManager, RandomFailureChangesNothing) {
  PairingManager manager(std::make_shared<FailingRandom>(), [] { return Clock::now(); });
  auto states = manager.subscribe();
  states.borrow_and_update();
  const auto code = manager.show_code(120s);
  ASSERT_FALSE(code);
  EXPECT_EQ(code.error().to_string(), "randomness unavailable: no source");
  // The failed draw must leave no trace: no Waiting state without a code behind it, and nothing in
  // the slot to take.
  EXPECT_FALSE(states.has_changed());
  EXPECT_EQ(manager.take_code(), std::nullopt);
}

TEST(PairingManager, ReceiversWakeOnPublicationFromAnotherThread) {
  PairingManager manager;
  auto states = manager.subscribe();
  // Declared outside the coroutine so that it can be joined after the run; destroying a thread
  // that is still joinable would terminate the program.
  std::thread shower;
  testing::run_coroutine([&](boost::asio::io_context&) -> boost::asio::awaitable<void> {
    shower = std::thread([&] { (void)manager.show_code(120s); });
    // The other thread may publish before or after this wait begins. Both must give true, since an
    // unseen value counts as a change.
    EXPECT_TRUE(co_await states.changed());
  });
  shower.join();
  // This manager draws real random codes, so only the kind of state can be checked, not the code
  // in it.
  EXPECT_TRUE(std::holds_alternative<pairing::Waiting>(*states.borrow_and_update()));
  EXPECT_FALSE(states.has_changed());
}

}  // namespace
}  // namespace tarn::server
