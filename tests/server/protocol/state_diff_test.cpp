// Snapshots and diffs: the thirteen slices in order as the device receives
// them, byte for byte, and which slices a change sends.
#include "server/protocol/state_diff.hpp"

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "server/protocol/server_msg.hpp"
#include "support/sample_state.hpp"
#include "support/sample_state_json.hpp"

namespace tarn::server {
namespace {

using namespace testing::sample_json;

// Checks how a core state is cut into slices for a device: full_state gives every slice,
// diff_state those that differ between two states. The helpers turn slice lists into wire texts or
// into bare names, so a test can compare exact bytes or just which slices were chosen and in what
// order. The last test ties the routes that skip StateSlice, serialize_state_msg and
// changed_slices, to the same answers.
std::vector<std::string> messages(const std::vector<StateSlice>& slices) {
  std::vector<std::string> texts;
  for (const StateSlice& slice : slices) texts.push_back(serialize_server_msg(StateMsg{slice}));
  return texts;
}

// The value is pasted in as it is, so it must already be JSON: a phase needs its own quotes, as in
// R"("None")", while null and [] are passed bare.
std::string state_msg(const std::string& slice, const std::string& value) {
  return R"({"type":"state","slice":{"slice":")" + slice + R"(","value":)" + value + "}}";
}

// For tests where only the choice and order of slices matter, not their contents.
std::vector<std::string> names(const std::vector<StateSlice>& slices) {
  std::vector<std::string> list;
  for (const StateSlice& slice : slices) list.emplace_back(slice.name());
  return list;
}

// Even an empty state sends every slice, so a device never has to guess at a part. Absent parts
// are null and empty lists are [], but connection and chat are still objects that carry a status.
TEST(FullState, EmptyStateGivesThirteenMessagesInOrder) {
  EXPECT_EQ(messages(full_state(core::State{})), (std::vector<std::string>{
                                                     state_msg("connection", R"({"status":"disconnected"})"),
                                                     state_msg("phase", R"("None")"),
                                                     state_msg("queues", "[]"),
                                                     state_msg("lobby", "null"),
                                                     state_msg("search", "null"),
                                                     state_msg("ready_check", "null"),
                                                     state_msg("champ_select", "null"),
                                                     state_msg("runes", "null"),
                                                     state_msg("game", "null"),
                                                     state_msg("chat", R"({"status":"disconnected","room":null})"),
                                                     state_msg("friends", "[]"),
                                                     state_msg("playable", "[]"),
                                                     state_msg("invites", "[]"),
                                                 }));
}

// The same order with every part filled. The k... texts describe sample_state, so the two have to
// be changed together.
TEST(FullState, BusyStateGivesEveryPartWhole) {
  EXPECT_EQ(messages(full_state(testing::sample_state())), (std::vector<std::string>{
                                                               state_msg("connection", kConnection),
                                                               state_msg("phase", R"("ChampSelect")"),
                                                               state_msg("queues", kQueues),
                                                               state_msg("lobby", kLobby),
                                                               state_msg("search", kSearch),
                                                               state_msg("ready_check", kReadyCheck),
                                                               state_msg("champ_select", kChampSelect),
                                                               state_msg("runes", kRunes),
                                                               state_msg("game", kGame),
                                                               state_msg("chat", kChat),
                                                               state_msg("friends", kFriends),
                                                               state_msg("playable", kPlayable),
                                                               state_msg("invites", kInvites),
                                                           }));
}

// The inner scope destroys the only owner of the state before a slice is written. Slices that
// merely pointed into the state would dangle here, so they must own or share what they carry.
TEST(FullState, SlicesOutliveTheirState) {
  std::vector<StateSlice> slices;
  {
    auto state = std::make_shared<const core::State>(testing::sample_state());
    slices = full_state(*state);
  }
  // Asserted before slices[3] is read. Counting from 0, connection, phase and queues come first,
  // so index 3 is the lobby.
  ASSERT_EQ(slices.size(), kSliceCount);
  EXPECT_EQ(serialize_server_msg(StateMsg{slices[3]}), state_msg("lobby", kLobby));
}

// Each case edits a copy of the sent state and lists the full messages expected. The newer state
// is the first argument of diff_state and the one already sent is the second; swapped, the old
// values would go out.
TEST(DiffState, OnlyChangedSlicesAreSentWhole) {
  const core::State sent = testing::sample_state();
  struct Case {
    const char* name;
    // A plain function pointer, so the lambdas in the table can't capture anything.
    void (*change)(core::State&);
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"nothing changed", [](core::State&) {}, {}},
      {"phase", [](core::State& s) { s.phase = core::Phase::InProgress; },
       {state_msg("phase", R"("InProgress")")}},
      {"lobby went away", [](core::State& s) { s.lobby.reset(); }, {state_msg("lobby", "null")}},
      {"game time",
       [](core::State& s) { s.game->game_time_s = 60.0; },
       {state_msg("game", R"({"queue_id":3100,"map_id":11,"game_mode":"CLASSIC","game_time_s":60.0})")}},
      {"chat message",
       [](core::State& s) {
         // The expected text is made from kChat by cutting its last three characters, the "]}}"
         // that closes the messages, the room and the chat. The new message is added after a comma
         // and the three are put back. This works only while messages is the last key and the
         // sample already holds a message.
         s.chat.room->messages.push_back(core::Message{"m3", 88, "Bea#NA1", false, false, "gl", "t3"});
       },
       {state_msg("chat", kChat.substr(0, kChat.size() - 3) +
                              R"(,{"id":"m3","sender_id":88,"from":"Bea#NA1","is_local":false,"system":false,)"
                              R"("body":"gl","timestamp":"t3"}]}})")}},
      {"playable reordered", [](core::State& s) { s.playable = {22, 1, 103}; },
       {state_msg("playable", "[22,1,103]")}},
      {"two parts, in slice order",
       [](core::State& s) {
         // Invites are changed before the connection, yet the connection is expected first: the
         // order follows the slices, not the edits.
         s.invites.clear();
         s.connection.client.reset();
       },
       {state_msg("connection", R"({"status":"disconnected"})"), state_msg("invites", "[]")}},
  };
  for (const Case& c : cases) {
    // A new copy for each case, so that one change doesn't carry over into the next.
    core::State latest = sent;
    c.change(latest);
    EXPECT_EQ(messages(diff_state(latest, sent)), c.expected) << c.name;
  }
}

// A single millisecond off time_left_ms resends the whole champ_select slice; there is no smaller
// unit than a slice.
TEST(DiffState, ASliceIsNeverSplit) {
  const core::State sent = testing::sample_state();
  core::State latest = sent;
  latest.champ_select->time_left_ms -= 1;
  const auto diff = diff_state(latest, sent);
  ASSERT_EQ(names(diff), std::vector<std::string>{"champ_select"});
  // The slice must hold the newer value. The second check shows that slice equality looks at
  // contents, without which the first would prove little.
  EXPECT_EQ(diff[0], StateSlice{latest.champ_select});
  EXPECT_NE(diff[0], StateSlice{sent.champ_select});
}

// Floating-point rules decide what counts as a change. 0.0 and -0.0 are equal though their bits
// differ, so comparing bytes or written texts would send a slice too many.
TEST(DiffState, FollowsTheCoresEquality) {
  core::State sent;
  sent.game = core::Game{0, 0, "", 0.0};
  // A client is present from the start, so the later cases can change one of its fields or remove
  // it.
  sent.connection.client = core::ConnectedClient{};

  core::State negative_zero = sent;
  negative_zero.game->game_time_s = -0.0;
  EXPECT_TRUE(diff_state(negative_zero, sent).empty()) << "0.0 equals -0.0";

  core::State not_a_number = sent;
  not_a_number.game->game_time_s = std::nan("");
  // Both arguments are the same object, so a shortcut that treats equal addresses as unchanged
  // would fail here. The effect is that a game slice with a NaN time is sent on every diff.
  EXPECT_EQ(names(diff_state(not_a_number, not_a_number)), std::vector<std::string>{"game"})
      << "a value that is not a number equals nothing, not even itself";

  core::State connected_differently = sent;
  connected_differently.connection.client->game_version = "14.11";
  EXPECT_EQ(names(diff_state(connected_differently, sent)), std::vector<std::string>{"connection"});

  core::State disconnected = sent;
  disconnected.connection.client.reset();
  EXPECT_EQ(names(diff_state(disconnected, sent)), std::vector<std::string>{"connection"});
  EXPECT_TRUE(diff_state(core::State{}, core::State{}).empty());
}

// Each part of the sample differs from its empty default, so a part forgotten in the comparison
// would be missing from the names.
TEST(DiffState, EveryPartIsCompared) {
  const core::State full = testing::sample_state();
  const auto all = diff_state(full, core::State{});
  EXPECT_EQ(names(all), (std::vector<std::string>{"connection", "phase", "queues", "lobby", "search", "ready_check",
                                                   "champ_select", "runes", "game", "chat", "friends", "playable",
                                                   "invites"}));
  // A diff against an empty state equals the full snapshot, values included.
  EXPECT_EQ(all, full_state(full));
}

// The texts written straight from a State and the slice sets must match the
// slices' own messages and the diff, for every part.
TEST(StateParts, WrittenAndComparedAsTheirSlices) {
  // The NaN state makes the pairing of a state with itself worth testing: both routes must then
  // report the game as changed.
  core::State not_a_number = testing::sample_state();
  not_a_number.game->game_time_s = std::nan("");
  const std::vector<core::State> states = {core::State{}, testing::sample_state(), not_a_number};
  for (std::size_t s = 0; s < states.size(); ++s) {
    const std::vector<std::string> expected = messages(full_state(states[s]));
    for (std::size_t index = 0; index < kSliceCount; ++index) {
      EXPECT_EQ(serialize_state_msg(states[s], index), expected[index]) << "state " << s << ", slice " << index;
    }
    for (std::size_t t = 0; t < states.size(); ++t) {
      // All nine ordered pairs are compared, including each state with itself, so a result that
      // depends on the argument order is covered too.
      const SliceSet changed = changed_slices(states[s], states[t]);
      std::vector<std::string> changed_names;
      for (std::size_t index = 0; index < kSliceCount; ++index) {
        // The bit at an index belongs to the name at that index, so the set, the names and the
        // slice list must keep one common order.
        if (changed[index]) changed_names.emplace_back(kSliceNames[index]);
      }
      EXPECT_EQ(changed_names, names(diff_state(states[s], states[t]))) << "states " << s << " and " << t;
    }
  }
}

}  // namespace
}  // namespace tarn::server
