// Equality of the State: every field counts, texts byte for byte, lists in
// order, optional parts present or absent, floats as IEEE 754 numbers.
#include <cmath>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "core/view/state.hpp"
#include "support/sample_state.hpp"

namespace tarn::core {
namespace {

// Builds pairs of State values and checks what == and != say about them, with the sample state as
// the common starting point. The first test sets the baseline: two separate calls for the sample
// must give equal states, and the sample must differ from an empty State. The table test then
// relies on that baseline, changing one thing at a time in a copy and expecting inequality. The
// remaining tests cover the special values of floats and the difference between an absent and a
// present part of a connection.
TEST(StateEquality, EqualCopiesAndTheEmptyState) {
  EXPECT_TRUE(State{} == State{});
  EXPECT_TRUE(testing::sample_state() == testing::sample_state());
  EXPECT_FALSE(testing::sample_state() == State{});
}

// Each row edits its own copy of the sample, so a failure points at the one field, order or
// optional part that the comparison missed. A field newly added to the State gets no coverage here
// until a row for it is added.
TEST(StateEquality, EveryKindOfChangeMakesTheStateUnequal) {
  struct Case {
    const char* change;
    std::function<void(State&)> apply;
  };
  // The edits reach through optionals and list indexes without checking them, so the sample must
  // hold those parts: a connected client, at least two queues, three lobby members with a bot on
  // the third, and so on. An edit must also really change the value. Swapping two equal members,
  // or assigning the value the sample already has, would leave the states equal and fail the row.
  const Case cases[] = {
      {"disconnected", [](State& s) { s.connection.client.reset(); }},
      {"locale differs only in case", [](State& s) { s.connection.client->locale = "EN_GB"; }},
      {"game version becomes unknown", [](State& s) { s.connection.client->game_version.reset(); }},
      {"phase", [](State& s) { s.phase = Phase::InProgress; }},
      {"queue dropped", [](State& s) { s.queues.pop_back(); }},
      {"queue team size", [](State& s) { s.queues[1].players_per_team = 3; }},
      {"lobby gone", [](State& s) { s.lobby.reset(); }},
      {"two members swap places", [](State& s) { std::swap(s.lobby->members[0], s.lobby->members[1]); }},
      {"member name with a trailing blank", [](State& s) { s.lobby->members[1].name += ' '; }},
      {"member subteam", [](State& s) { s.lobby->members[2].subteam = 1; }},
      {"bot difficulty", [](State& s) { s.lobby->members[2].bot->difficulty = "medium"; }},
      {"bot removed from member", [](State& s) { s.lobby->members[2].bot.reset(); }},
      {"slot perks", [](State& s) { s.lobby->my_slots[0].perks = "8112"; }},
      {"sent invite state", [](State& s) { s.lobby->invitations[0].state = SentInviteState::Accepted; }},
      {"scarce positions reordered",
       [](State& s) { std::swap(s.lobby->scarce_positions[0], s.lobby->scarce_positions[1]); }},
      {"party type", [](State& s) { s.lobby->party_type = PartyType::Closed; }},
      {"custom team member ready", [](State& s) { s.lobby->custom->team_one[0].ready = false; }},
      {"custom bot difficulty list", [](State& s) { s.lobby->custom->bots[0].difficulties.push_back("HARD"); }},
      {"custom part gone", [](State& s) { s.lobby->custom.reset(); }},
      {"search time moves on", [](State& s) { s.search->time_in_queue_s += 1; }},
      {"ready check elapsed", [](State& s) { s.ready_check->elapsed_s = 3.5; }},
      {"champion-select timer moves on", [](State& s) { s.champ_select->time_left_ms -= 1; }},
      {"player name becomes unknown", [](State& s) { s.champ_select->my_team[1].name.reset(); }},
      {"enemy activity", [](State& s) { s.champ_select->their_team[0].activity = Activity::Banning; }},
      {"ban count", [](State& s) { s.champ_select->bans.num_bans = 5; }},
      {"current action in progress", [](State& s) { s.champ_select->current_action->in_progress = false; }},
      {"disabled champion", [](State& s) { s.champ_select->disabled.clear(); }},
      {"trade state", [](State& s) { s.champ_select->trades[0].state = SwapState::Sent; }},
      {"bench reroll count appears", [](State& s) { s.champ_select->bench->rerolls_remaining = 0; }},
      {"chroma colour", [](State& s) { s.champ_select->skins[1].chromas[0].colors[1] = "#9b111e"; }},
      {"rune page perk order",
       [](State& s) { std::swap(s.runes->pages[0].perks[0], s.runes->pages[0].perks[1]); }},
      {"current rune page unknown", [](State& s) { s.runes->current_id.reset(); }},
      {"game time unknown", [](State& s) { s.game->game_time_s.reset(); }},
      {"chat status", [](State& s) { s.chat.status = ChatStatus::Connecting; }},
      {"chat message system flag", [](State& s) { s.chat.room->messages[1].system = false; }},
      {"friend availability", [](State& s) { s.friends[0].availability = Availability::Online; }},
      {"playable list", [](State& s) { s.playable.push_back(104); }},
      {"invitation can accept", [](State& s) { s.invites[0].can_accept = false; }},
  };
  const State original = testing::sample_state();
  for (const Case& c : cases) {
    // A fresh copy for each row keeps edits from adding up. Otherwise the first row's disconnect
    // would make all later rows unequal, and the later rows that write to the client would reach
    // into an empty optional.
    State changed = original;
    c.apply(changed);
    EXPECT_FALSE(changed == original) << c.change;
    // Both operators are asserted, so that a separately written != could not drift from ==
    // unnoticed.
    EXPECT_TRUE(changed != original) << c.change;
  }
}

TEST(StateEquality, FloatsCompareAsIeeeNumbers) {
  State zero = testing::sample_state();
  // Copied before either game time is set, so the two states differ in nothing but the sign of the
  // zero. A bytewise comparison would call them different, while a numeric one calls them equal.
  State negative_zero = zero;
  zero.game->game_time_s = 0.0;
  negative_zero.game->game_time_s = -0.0;
  EXPECT_TRUE(zero == negative_zero);

  State nan = testing::sample_state();
  nan.game->game_time_s = std::nan("");
  const State same_nan = nan;
  EXPECT_FALSE(nan == same_nan);  // published again on every rebuild, as a NaN equals nothing
  // Comparing the object with itself rules out a shortcut that returns true for equal addresses.
  EXPECT_FALSE(nan == nan);

  State search_nan = testing::sample_state();
  search_nan.search->penalty_s = std::nan("");
  EXPECT_FALSE(search_nan == testing::sample_state());
}

TEST(StateEquality, ConnectionsAreEqualOnlyInTheSameFormWithTheSameTexts) {
  const Connection disconnected;
  // A client that is present with all three texts absent, which must still differ from having no
  // client.
  const Connection unknown_client{ConnectedClient{}};
  EXPECT_TRUE(disconnected == Connection{});
  EXPECT_FALSE(disconnected == unknown_client);
  EXPECT_TRUE(unknown_client == Connection{ConnectedClient{}});
  // Only the locale is set here, so the comparison has to tell a text that is present from one
  // that is absent.
  const Connection empty_locale{ConnectedClient{"", std::nullopt, std::nullopt}};
  EXPECT_FALSE(unknown_client == empty_locale);
}

}  // namespace
}  // namespace tarn::core
