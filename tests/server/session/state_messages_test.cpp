// The shared state messages: one text per slice and State however many
// sessions ask at once, and the comparison with the previous State made once
// but giving what each session's own comparison would.
#include "server/session/state_messages.hpp"

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "server/protocol/server_msg.hpp"
#include "server/protocol/state_diff.hpp"
#include "support/sample_state.hpp"

namespace tarn::server {
namespace {

StateValue state_with_timer(std::uint64_t time_left_ms) {
  core::State state = testing::sample_state();
  state.champ_select->time_left_ms = time_left_ms;
  return std::make_shared<const core::State>(std::move(state));
}

TEST(StateMessages, EverySessionReadsTheOneTextWritten) {
  StateMessageCache cache;
  const StateValue state = state_with_timer(1000);
  constexpr int kSessions = 8;
  std::vector<std::vector<const std::string*>> seen(kSessions);
  {
    std::vector<std::jthread> sessions;
    for (int session = 0; session < kSessions; ++session) {
      sessions.emplace_back([&, session] {
        const auto messages = cache.messages_for(state);
        for (std::size_t index = 0; index < kSliceCount; ++index) seen[session].push_back(&messages->text(index));
      });
    }
  }
  for (std::size_t index = 0; index < kSliceCount; ++index) {
    EXPECT_EQ(*seen[0][index], serialize_state_msg(*state, index)) << index;
    for (int session = 1; session < kSessions; ++session) EXPECT_EQ(seen[session][index], seen[0][index]);
  }
}

TEST(StateMessages, ChangesAgainstAnyStateTheSessionWasSent) {
  StateMessageCache cache;
  const StateValue first = state_with_timer(3000);
  const StateValue second = state_with_timer(2000);
  auto third_state = *state_with_timer(1000);
  third_state.phase = core::Phase::None;
  const StateValue third = std::make_shared<const core::State>(std::move(third_state));

  const auto first_messages = cache.messages_for(first);
  EXPECT_EQ(cache.messages_for(first), first_messages) << "the same State, the same messages";
  EXPECT_EQ(first_messages->changed_since(*state_with_timer(3000)), SliceSet()) << "compared by value";
  const auto second_messages = cache.messages_for(second);
  const auto third_messages = cache.messages_for(third);

  // From the previous State (the shared comparison) and from one published
  // earlier (a session that missed a change): each as its own diff says.
  for (const auto& [messages, sent] : {std::pair{second_messages, first}, std::pair{third_messages, second},
                                       std::pair{third_messages, first}, std::pair{first_messages, third}}) {
    EXPECT_EQ(messages->changed_since(*sent), changed_slices(*messages->state(), *sent));
    EXPECT_EQ(messages->changed_since(*sent), changed_slices(*messages->state(), *sent)) << "asked again";
  }
  SliceSet timer_and_phase;
  timer_and_phase.set(1).set(6);
  EXPECT_EQ(third_messages->changed_since(*first), timer_and_phase);

  // A State pushed out of the cache gets new messages with the same texts.
  for (std::uint64_t timer = 900; timer > 600; timer -= 100) cache.messages_for(state_with_timer(timer));
  const auto again = cache.messages_for(first);
  EXPECT_NE(again, first_messages);
  for (std::size_t index = 0; index < kSliceCount; ++index) EXPECT_EQ(again->text(index), first_messages->text(index));
}

}  // namespace
}  // namespace tarn::server
