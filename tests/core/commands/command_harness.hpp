// Runs commands through perform_command against the fake League client and
// describes what came of them: the CommandError, and every request the fake
// received, in order, as "METHOD target body" with the raw body bytes.
// Shared by the command families' tests, with builders of the States they
// are checked against.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/io_context.hpp>

#include "core/commands/command.hpp"
#include "core/commands/error.hpp"
#include "core/view/state.hpp"
#include "lcu/client.hpp"
#include "support/fake_lcu.hpp"

namespace tarn::core::testing {

// "ok", or "{kind}: {message}" with the kind's JSON name.
std::string describe(const CommandResult& result);

// "METHOD target" followed by " " and the raw body when there is one.
std::string describe(const tarn::testing::ReceivedRequest& request);

// What one run came to.
struct Outcome {
  std::string result;                 // as describe() writes it
  std::vector<std::string> requests;  // as describe() writes them, oldest first
};

// One request the case expects, and how the fake answers it.
struct Exchange {
  std::string request;  // "METHOD target body", as describe() writes it
  tarn::testing::FakeAnswer answer = tarn::testing::respond(204);
};

class CommandHarness {
 public:
  // `time_limit` bounds each League client request of the client under test.
  explicit CommandHarness(std::chrono::milliseconds time_limit = std::chrono::seconds(10));

  // Scripts each exchange's answer, once, for its method and target, runs
  // the command against the State and returns what it came to. Requests
  // the case does not expect meet the fake's own default answer.
  Outcome run(const State& state, Command command, const std::vector<Exchange>& exchanges = {});

  tarn::testing::FakeLcu& lcu() { return lcu_; }

 private:
  tarn::testing::FakeLcu lcu_;
  boost::asio::io_context io_;
  lcu::LcuClient client_;
};

// Builders of the States commands are checked against. Each gives a minimal,
// consistent State for the situation it names; cases change what they test.

// The local player (summoner 1) leads an open lobby of queue 420 with one
// other player (summoner 2, "Friend#EUW") and a bot (summoner 3). Phase Lobby.
State lobby_state();
// lobby_state with the local player no longer leader (summoner 2 leads).
State member_state();
// A lobby with a custom game part, led by the local player.
State custom_lobby_state();
// Champion select of queue 420: current action 11 (a pick, in progress, no
// champion hovered yet), skin 1000 with chroma 1001, a bench of champions 7
// and 8 with 2 rerolls. Phase ChampSelect.
State champ_select_state();
// Phase ReadyCheck with a ready check not yet answered.
State ready_check_state();
// lobby_state with the chat connected and room "lobby-room@champ-select.pvp.net".
State chat_state();
// lobby_state with received invitation "inv-1" from summoner 9, acceptable.
State invited_state();

// Fake answers shaped like the League client's.
tarn::testing::FakeAnswer client_refusal(std::uint16_t status, std::string_view message);
tarn::testing::FakeAnswer json_answer(std::string body);
// An answer whose body never completes: the client's time limit ends the wait.
tarn::testing::FakeAnswer never_completed();

// Runs the cases of a table, each on a harness of its own, and checks each case's result and
// its requests, exactly and in order.
struct CommandCase {
  const char* name;
  State state;
  Command command;
  std::vector<Exchange> exchanges;  // every request expected, in order, with its answer
  std::string result;               // "ok" or "{kind}: {message}"
};
// The request limit for cases whose answer never completes: each such case
// waits it out, and every other request of the case, its connection and TLS
// handshake included, must fit in it on a loaded machine.
inline constexpr std::chrono::milliseconds kStalledAnswerLimit{1500};

void run_cases(const std::vector<CommandCase>& cases, std::chrono::milliseconds time_limit = std::chrono::seconds(10));

}  // namespace tarn::core::testing
