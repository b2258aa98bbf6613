// Matchmaking, ready check and chat commands through perform_command against
// the fake League client: each check's text in its order, the League
// client's refusals, and the exact requests of each success.
#include "core/commands/matchmaking_commands.hpp"

#include <gtest/gtest.h>

#include "command_harness.hpp"

namespace tarn::core::testing {
namespace {

using namespace std::chrono_literals;
using tarn::testing::respond;
using namespace tarn::core::commands;

// Runs chat, matchmaking and ready check commands from prepared States against the fake League
// client, and compares the result text with the requests that went out. Refused rows expect no
// request at all. For chat, chat_with prepares the State and chat_request builds the expected
// request from this prefix, whose trailing space separates the path from the body.
constexpr const char* kRoomMessages = "POST /lol-chat/v1/conversations/lobby-room@champ-select.pvp.net/messages ";

std::string repeated(std::string_view piece, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) text += piece;
  return text;
}

// Status and room are set independently, so a row can have a room without a connection or the
// reverse. This relies on chat_state() having a room, which is removed on request.
State chat_with(ChatStatus status, bool room) {
  State state = chat_state();
  state.chat.status = status;
  if (!room) state.chat.room.reset();
  return state;
}

// The text is pasted in unchanged, so callers pass a complete JSON string with its quotes and
// escapes: "hi" with quotes gives {"body":"hi","type":"groupchat"}.
std::string chat_request(std::string_view body_json) {
  return kRoomMessages + std::string(R"({"body":)") + std::string(body_json) + R"(,"type":"groupchat"})";
}

// The trimmed text's length is checked first, then the connection, then the room. White space
// alone, sent while disconnected and without a room, breaks all three rules and gets the length
// text.
TEST(SendChat, ChecksLengthThenChatThenRoom) {
  // Exactly at the limit of 500 characters; a limit counted in bytes would refuse it.
  const std::string wide_500 = repeated("\u00E9", 500);  // 1000 bytes
  State odd_room = chat_state();
  // This id already contains an escape and must go into the path as it is. Encoding it again would
  // turn %40 into %2540 and name a different room.
  odd_room.chat.room->id = "abc%40def";
  // The limit applies after trimming: 500 letters with two spaces on each side are 504 characters
  // and still pass, while 501 letters do not.
  run_cases({
      {"empty", chat_state(), SendChat{""}, {}, "invalid_state: messages must be 1\u2013500 characters"},
      {"white space only, even with chat down", chat_with(ChatStatus::Disconnected, false),
       SendChat{" \n\t\u3000"}, {}, "invalid_state: messages must be 1\u2013500 characters"},
      {"501 characters", chat_state(), SendChat{repeated("a", 501)}, {},
       "invalid_state: messages must be 1\u2013500 characters"},
      {"disconnected and no room", chat_with(ChatStatus::Disconnected, false), SendChat{"hi"}, {},
       "rejected: League chat is disconnected"},
      {"still connecting", chat_with(ChatStatus::Connecting, true), SendChat{"hi"}, {},
       "rejected: League chat is disconnected"},
      {"no room", chat_with(ChatStatus::Connected, false), SendChat{"hi"}, {},
       "invalid_state: lobby chat isn't available right now"},
      {"trimmed, inner white space kept", chat_state(), SendChat{"\n  gl  hf\nall \u00A0"},
       {{chat_request(R"("gl  hf\nall")")}}, "ok"},
      {"500 two-byte characters", chat_state(), SendChat{wide_500}, {{chat_request("\"" + wide_500 + "\"")}}, "ok"},
      {"500 characters after trimming", chat_state(), SendChat{"  " + repeated("a", 500) + "  "},
       {{chat_request("\"" + repeated("a", 500) + "\"")}}, "ok"},
      {"text that looks like a path stays in the body", chat_state(), SendChat{"../x?y#z%20"},
       {{chat_request(R"("../x?y#z%20")")}}, "ok"},
      {"room id as the client gave it", odd_room, SendChat{"hi"},
       {{R"(POST /lol-chat/v1/conversations/abc%40def/messages {"body":"hi","type":"groupchat"})"}}, "ok"},
  });
}

// StartQueue looks for a lobby and its can_start flag but not at the phase, so it posts even from
// InProgress. CancelQueue checks nothing in the State; if no search is running, the client's 404
// message becomes the result.
TEST(Matchmaking, StartNeedsALobbyThatCanStartCancelNeedsNothing) {
  State cannot_start = lobby_state();
  cannot_start.lobby->can_start = false;
  State in_game = lobby_state();
  in_game.phase = Phase::InProgress;
  run_cases({
      {"start without lobby", State{}, StartQueue{}, {}, "invalid_state: not in a lobby"},
      {"lobby can't start", cannot_start, StartQueue{}, {}, "invalid_state: lobby can't start matchmaking"},
      {"start", lobby_state(), StartQueue{}, {{"POST /lol-lobby/v2/lobby/matchmaking/search"}}, "ok"},
      {"start looks only at can_start", in_game, StartQueue{}, {{"POST /lol-lobby/v2/lobby/matchmaking/search"}},
       "ok"},
      {"cancel outside any lobby", State{}, CancelQueue{}, {{"DELETE /lol-lobby/v2/lobby/matchmaking/search"}},
       "ok"},
      {"cancel refused", State{}, CancelQueue{},
       {{"DELETE /lol-lobby/v2/lobby/matchmaking/search", client_refusal(404, "No active search")}},
       "rejected: No active search"},
  });
}

// Just the presence of ready_check matters. A response of Accepted does not hold back a second
// accept, which is sent like the first.
TEST(ReadyCheck, AnswersOnlyARunningReadyCheck) {
  State answered = ready_check_state();
  answered.ready_check->response = ReadyResponse::Accepted;
  run_cases({
      {"accept without ready check", lobby_state(), AcceptReadyCheck{}, {}, "invalid_state: no ready check"},
      {"decline without ready check", State{}, DeclineReadyCheck{}, {}, "invalid_state: no ready check"},
      {"accept", ready_check_state(), AcceptReadyCheck{}, {{"POST /lol-matchmaking/v1/ready-check/accept"}}, "ok"},
      {"decline", ready_check_state(), DeclineReadyCheck{}, {{"POST /lol-matchmaking/v1/ready-check/decline"}},
       "ok"},
      {"an answer already given is sent again", answered, AcceptReadyCheck{},
       {{"POST /lol-matchmaking/v1/ready-check/accept"}}, "ok"},
  });
}

// Each byte that is not valid UTF-8 turns into U+FFFD, so \xFF\xFE gives two of them, and the text
// is then shown as a quoted JSON string. An empty error body is shown as null.
TEST(MatchmakingCommands, LeagueClientFailuresOfTheRequest) {
  run_cases({
      {"404 with the client's message", ready_check_state(), AcceptReadyCheck{},
       {{"POST /lol-matchmaking/v1/ready-check/accept", client_refusal(404, "Not in a ready check")}},
       "rejected: Not in a ready check"},
      {"error body not JSON", chat_state(), SendChat{"hi"},
       {{chat_request(R"("hi")"), respond(500, "\xFF\xFEnot json")}}, "rejected: \"\uFFFD\uFFFDnot json\""},
      {"empty error body", lobby_state(), StartQueue{},
       {{"POST /lol-lobby/v2/lobby/matchmaking/search", respond(500)}}, "rejected: null"},
  });
  // Kept apart from the rows above because it has to wait for the time limit.
  run_cases({{"no answer in time", State{}, CancelQueue{},
              {{"DELETE /lol-lobby/v2/lobby/matchmaking/search", never_completed()}},
              "internal: http: read: timed out"}},
            kStalledAnswerLimit);
}

// Uses the harness directly because the fake League client has to be stopped before the command
// runs.
TEST(MatchmakingCommands, UnreachableLeagueClientIsInternal) {
  CommandHarness harness;
  harness.lcu().stop();
  const Outcome outcome = harness.run(State{}, CancelQueue{});
  // Searching backwards from position 0 can match at the start alone, so this is a prefix check;
  // the rest of the text is left open.
  EXPECT_EQ(outcome.result.rfind("internal: http: ", 0), 0u) << outcome.result;
  EXPECT_TRUE(outcome.requests.empty());
}

}  // namespace
}  // namespace tarn::core::testing
