// The shared checks: which text each gives for which State, in the order of
// their tests, and what they hand back on success.
#include "core/commands/checks.hpp"

#include <functional>
#include <string>

#include <gtest/gtest.h>

namespace tarn::core {
namespace {

// The ids differ from each other and from 999, which the cases use for a member who isn't there.
constexpr std::uint64_t kLocalId = 10;
constexpr std::uint64_t kOtherId = 20;
constexpr std::uint64_t kBotId = 30;
constexpr std::uint64_t kLocalBotId = 40;

Member member(std::uint64_t id, bool local, bool bot) {
  Member m;
  m.summoner_id = id;
  m.is_local = local;
  m.is_bot = bot;
  return m;
}

// Builds a lobby whose flags are set independently, even in combinations such as a leader who
// can't invite, so that each check can be shown to read its own flag.
State in_lobby(bool leader, bool can_invite, bool custom) {
  State state;
  Lobby lobby;
  lobby.is_leader = leader;
  lobby.can_invite = can_invite;
  // The first member with an id decides: the later duplicates must not be seen.
  lobby.members = {member(kLocalId, true, false),      member(kOtherId, false, false),
                   member(kBotId, false, true),         member(kLocalBotId, true, true),
                   member(kOtherId, true, true)};
  // The custom game check passes with this part alone; is_custom is not touched here.
  if (custom) lobby.custom = CustomLobby{"game", {}, {}, {}, "", 5, {}};
  state.lobby = std::move(lobby);
  return state;
}

// With the flag off, champ select is present but has no action, which separates the two failures
// of require_current_action.
State in_champ_select(bool with_action) {
  State state;
  state.champ_select = ChampSelect{};
  if (with_action) state.champ_select->current_action = Action{7, ActionKind::Ban, 0, true};
  return state;
}

// "ok" when the check passes, otherwise its error's message; every failure
// must be of kind InvalidState.
template <class Outcome>
std::string outcome(const Outcome& result) {
  // A success needs no look at the value, so this serves checks that return different types. A
  // wrong kind is reported without stopping the test, and the message is still compared by the
  // caller.
  if (result) return "ok";
  EXPECT_EQ(result.error().kind, ErrorKind::InvalidState) << result.error().message;
  return result.error().message;
}

TEST(Checks, EachTestsInItsOrderAndTheFirstFailureDecides) {
  const State nothing;
  // The three lobbies are chosen to fail at different steps. This one is custom but not led by the
  // local player, so require_custom_game must complain about leadership, which shows that it is
  // tested before the kind of lobby. The last one is led but can't invite, which shows that
  // inviting depends on its own flag.
  const State member_lobby = in_lobby(false, false, true);
  const State leader_lobby = in_lobby(true, true, false);
  const State custom_lobby = in_lobby(true, false, true);
  struct Case {
    const char* name;
    // Deferred, so that each check runs inside the loop and its failure is reported under the
    // case's name.
    std::function<std::string()> check;
    std::string expected;
  };
  // Where several tests would fail, the expected text shows which comes first. Target 999 in a
  // lobby led by someone else gives the leader text, not the absent one, and the member who is
  // both local and a bot gives "that's you". For kOtherId, reading the last duplicate instead of
  // the first would give "that's you" in place of ok. The temporary States live until outcome has
  // copied the message.
  const Case cases[] = {
      {"lobby: none", [&] { return outcome(require_lobby(nothing)); }, "not in a lobby"},
      {"lobby: any", [&] { return outcome(require_lobby(member_lobby)); }, "ok"},
      {"leader: no lobby", [&] { return outcome(require_party_leader(nothing)); }, "not in a lobby"},
      {"leader: member", [&] { return outcome(require_party_leader(member_lobby)); },
       "only the party leader can do that"},
      {"leader: leader", [&] { return outcome(require_party_leader(leader_lobby)); }, "ok"},
      {"invite: no lobby", [&] { return outcome(require_can_invite(nothing)); }, "not in a lobby"},
      {"invite: not allowed", [&] { return outcome(require_can_invite(custom_lobby)); },
       "you can't invite players to this lobby"},
      {"invite: allowed", [&] { return outcome(require_can_invite(leader_lobby)); }, "ok"},
      {"target: no lobby", [&] { return outcome(require_member_target(nothing, kOtherId)); }, "not in a lobby"},
      {"target: not leader, before looking at members",
       [&] { return outcome(require_member_target(member_lobby, 999)); }, "only the party leader can do that"},
      {"target: absent", [&] { return outcome(require_member_target(leader_lobby, 999)); },
       "they're not in the lobby"},
      {"target: the local player", [&] { return outcome(require_member_target(leader_lobby, kLocalId)); },
       "that's you"},
      {"target: a bot", [&] { return outcome(require_member_target(leader_lobby, kBotId)); }, "that's a bot"},
      {"target: local and a bot", [&] { return outcome(require_member_target(leader_lobby, kLocalBotId)); },
       "that's you"},
      {"target: first member with the id decides",
       [&] { return outcome(require_member_target(leader_lobby, kOtherId)); }, "ok"},
      {"custom: no lobby", [&] { return outcome(require_custom_game(nothing)); }, "not in a lobby"},
      {"custom: not leader", [&] { return outcome(require_custom_game(member_lobby)); },
       "only the party leader can do that"},
      {"custom: not custom", [&] { return outcome(require_custom_game(leader_lobby)); }, "not a custom game"},
      {"custom: custom", [&] { return outcome(require_custom_game(custom_lobby)); }, "ok"},
      {"champ select: none", [&] { return outcome(require_champ_select(leader_lobby)); }, "not in champ select"},
      {"champ select: running", [&] { return outcome(require_champ_select(in_champ_select(false))); }, "ok"},
      {"action: no champ select", [&] { return outcome(require_current_action(nothing)); },
       "not in champ select"},
      {"action: none", [&] { return outcome(require_current_action(in_champ_select(false))); },
       "nothing to pick or ban right now"},
      {"action: current", [&] { return outcome(require_current_action(in_champ_select(true))); }, "ok"},
      {"runes: none", [&] { return outcome(require_runes(nothing)); }, "rune pages not loaded"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.check(), c.expected) << c.name;
}

// Compares addresses, not values: a check hands back a pointer into the State it was given, so the
// caller must keep that State alive and unmoved while using the result.
TEST(Checks, SuccessHandsBackThePartOfTheGivenState) {
  // All three flags are on because one State has to pass every check below.
  State state = in_lobby(true, true, true);
  state.champ_select = ChampSelect{};
  state.champ_select->current_action = Action{7, ActionKind::Ban, 0, true};
  state.runes = Runes{};

  EXPECT_EQ(*require_lobby(state), &*state.lobby);
  EXPECT_EQ(*require_party_leader(state), &*state.lobby);
  EXPECT_EQ(*require_custom_game(state), &*state.lobby->custom);
  EXPECT_EQ(*require_champ_select(state), &*state.champ_select);
  EXPECT_EQ(*require_current_action(state), &*state.champ_select->current_action);
  EXPECT_EQ(*require_runes(state), &*state.runes);
}

TEST(Checks, OpenInvitationMatchesTheIdByteForByte) {
  State state;
  // Two entries share the id abc-1 and differ in their sender, 1 and 3, so the sender tells which
  // of them was found.
  state.invites = {Invitation{"abc-1", 1, "", 0, "", true}, Invitation{"ABC-2", 2, "", 0, "", false},
                   Invitation{"abc-1", 3, "", 0, "", false}};
  struct Case {
    std::string id;
    std::string expected;
    // Compared just for a case that is found, so the failing cases leave it out.
    std::uint64_t from = 0;
  };
  const Case cases[] = {
      {"abc-1", "ok", 1},  // the first of two with that id
      {"ABC-2", "ok", 2},
      {"abc-2", "that invitation is no longer open"},
      {"ABC-1", "that invitation is no longer open"},
      {"abc-1 ", "that invitation is no longer open"},
      {"", "that invitation is no longer open"},
  };
  for (const Case& c : cases) {
    const auto found = require_open_invitation(state, c.id);
    EXPECT_EQ(outcome(found), c.expected) << c.id;
    // Guards the dereference: a case that fails when it should pass is already reported by the
    // line above.
    if (found) {
      EXPECT_EQ((*found)->from_summoner_id, c.from) << c.id;
    }
  }
  // With no invitations at all the text is the same as for an unknown id.
  EXPECT_EQ(outcome(require_open_invitation(State{}, "abc-1")), "that invitation is no longer open");
}

}  // namespace
}  // namespace tarn::core
