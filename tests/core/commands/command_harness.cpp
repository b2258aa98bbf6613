// The command test harness: the fake League client, a client for it, and
// States shaped like the ones the view derives.
#include "command_harness.hpp"

#include <gtest/gtest.h>

#include "core/commands/executor.hpp"
#include "support/sample_state.hpp"

namespace tarn::core::testing {
namespace {

// These names form the part before the colon in the expected results, such as "invalid_state: not
// in a lobby", so changing one changes what the cases must say.
std::string_view kind_name(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::NotConnected: return "not_connected";
    case ErrorKind::InvalidState: return "invalid_state";
    case ErrorKind::Rejected: return "rejected";
    case ErrorKind::ConnectionLost: return "connection_lost";
    case ErrorKind::Unsupported: return "unsupported";
    case ErrorKind::Internal: return "internal";
  }
  return "?";
}

// Splits "METHOD target body" into its method and target.
std::pair<std::string, std::string> method_and_target(const std::string& request) {
  // The text needs a space after the method, while the body is optional. For "PATCH /x {}" the
  // spaces are at 5 and 8, so the target takes 8 - 5 - 1 = 2 characters, "/x". Without a body the
  // second find gives npos, the count becomes huge, and substr cuts it off at the end of the text.
  const std::size_t method_end = request.find(' ');
  const std::size_t target_end = request.find(' ', method_end + 1);
  return {request.substr(0, method_end), request.substr(method_end + 1, target_end - method_end - 1)};
}

lcu::LcuClient client_for(const tarn::testing::FakeLcu& lcu, std::chrono::milliseconds time_limit) {
  auto client = lcu::LcuClient::create(lcu.credentials(), nullptr, {lcu.root_pem(), time_limit});
  // Called from the constructor's initializer list, so a failure throws and no harness without a
  // client can exist.
  if (!client) throw std::runtime_error("no client for the fake League client: " + client.error().to_string());
  return *client;
}

// A player of lobby_state: only its leader may invite.
Member player(std::uint64_t summoner_id, std::string name, bool is_local, bool is_leader) {
  Member member = tarn::testing::sample_member(summoner_id, std::move(name), is_local);
  member.is_leader = is_leader;
  member.can_invite = is_leader;
  return member;
}

Member bot(std::uint64_t summoner_id) {
  Member member = tarn::testing::sample_member(summoner_id, "Annie Bot", false);
  // Unlike the players, a bot has no puuid; it is marked by is_bot and described by its Bot part.
  member.puuid.clear();
  member.is_bot = true;
  member.bot = Bot{"bot-uuid-3", "bot_Annie", 1, "MEDIUM"};
  return member;
}

}  // namespace

std::string describe(const CommandResult& result) {
  if (result) return "ok";
  return std::string(kind_name(result.error().kind)) + ": " + result.error().message;
}

// The body is added only when there is one, so a POST without a body leaves no trailing space and
// equals the text written in an Exchange.
std::string describe(const tarn::testing::ReceivedRequest& request) {
  std::string text = request.method + " " + request.target;
  if (!request.body.empty()) text += " " + request.body;
  return text;
}

// client_ is built from lcu_, which must therefore be initialized first; that follows the order of
// declaration in the class, not the order written here.
CommandHarness::CommandHarness(std::chrono::milliseconds time_limit) : client_(client_for(lcu_, time_limit)) {}

// Scripts the answers, performs the command to its end on io_, then reports the result and the
// requests the fake received, in the order it lists them.
Outcome CommandHarness::run(const State& state, Command command, const std::vector<Exchange>& exchanges) {
  for (const Exchange& exchange : exchanges) {
    auto [method, target] = method_and_target(exchange.request);
    // The answer is registered by method and target alone. A request with a wrong body still gets
    // it, and the difference shows up when the recorded texts are compared.
    lcu_.answer_once(std::move(method), std::move(target), exchange.answer);
  }
  const CommandResult result = tarn::testing::run_on(io_, perform_command(client_, state, std::move(command)));
  Outcome outcome{describe(result), {}};
  for (const auto& request : lcu_.requests()) outcome.requests.push_back(describe(request));
  // Leaves the next run on this harness with its own requests only.
  lcu_.clear_requests();
  return outcome;
}

// The base for most of the other States: the local player 1 leads, 2 is another player and 3 a
// bot. A change here reaches every State built from it.
State lobby_state() {
  State state;
  state.phase = Phase::Lobby;
  Lobby lobby;
  lobby.queue_id = 420;
  lobby.map_id = 11;
  lobby.game_mode = "CLASSIC";
  lobby.show_positions = true;
  lobby.can_start = true;
  lobby.max_size = 5;
  lobby.members = {player(1, "Me#EUW", true, true), player(2, "Friend#EUW", false, false), bot(3)};
  lobby.can_invite = true;
  lobby.party_type = PartyType::Open;
  lobby.is_leader = true;
  lobby.can_change_queue = true;
  state.lobby = std::move(lobby);
  state.chat.status = ChatStatus::Disconnected;
  return state;
}

State member_state() {
  State state = lobby_state();
  Lobby& lobby = *state.lobby;
  // Leadership is held both on the members and on the lobby, so the two have to change together.
  lobby.members[0].is_leader = false;
  lobby.members[1].is_leader = true;
  lobby.is_leader = false;
  lobby.can_change_queue = false;
  lobby.can_invite = false;
  lobby.can_start = false;
  return state;
}

State custom_lobby_state() {
  State state = lobby_state();
  Lobby& lobby = *state.lobby;
  lobby.is_custom = true;
  lobby.queue_id = 0;
  CustomLobby custom;
  custom.name = "Custom game";
  // The teams hold copies of the lobby's members, 1 and 3 against 2, so a later change to
  // lobby.members would not reach them.
  custom.team_one = {lobby.members[0], lobby.members[2]};
  custom.team_two = {lobby.members[1]};
  custom.spectator_policy = "AllAllowed";
  custom.team_size = 5;
  custom.bots = {BotChampion{1, {"EASY", "MEDIUM"}}};
  lobby.custom = std::move(custom);
  return state;
}

State champ_select_state() {
  State state;
  state.phase = Phase::ChampSelect;
  ChampSelect champ_select;
  champ_select.queue_id = 420;
  champ_select.game_mode = "CLASSIC";
  champ_select.phase = ChampSelectPhase::BanPick;
  champ_select.time_left_ms = 27000;
  champ_select.local_cell = 2;
  // The action is in progress but has champion 0, so locking in fails on this State until a
  // champion is set.
  champ_select.current_action = Action{11, ActionKind::Pick, 0, true};
  champ_select.pickable = {1, 7, 8, 99};
  champ_select.trades = {SwapOffer{5, 3, SwapState::Available}};
  champ_select.bench = Bench{{7, 8}, 2};
  champ_select.allow_skin_selection = true;
  champ_select.skins = {Skin{99000, "Default", {}}, Skin{1000, "Skin", {Chroma{1001, "Ruby", {"#FF0000"}}}}};
  state.champ_select = std::move(champ_select);
  return state;
}

State ready_check_state() {
  // The lobby stays in place during the ready check; the phase and the ready_check part are what
  // differ.
  State state = lobby_state();
  state.phase = Phase::ReadyCheck;
  state.ready_check = ReadyCheck{ReadyResponse::None, 3.5};
  return state;
}

State chat_state() {
  State state = lobby_state();
  state.chat.status = ChatStatus::Connected;
  state.chat.room = Conversation{"lobby-room@champ-select.pvp.net", {}};
  return state;
}

State invited_state() {
  // The invitation arrives while the player is already in a lobby, so this State has both.
  State state = lobby_state();
  Invitation invitation;
  invitation.id = "inv-1";
  invitation.from_summoner_id = 9;
  invitation.from = "Host#NA1";
  invitation.queue_id = 440;
  invitation.game_mode = "CLASSIC";
  invitation.can_accept = true;
  state.invites = {std::move(invitation)};
  return state;
}

// The message goes into the JSON as it is, so it must not contain quotes, backslashes or anything
// else that needs escaping.
tarn::testing::FakeAnswer client_refusal(std::uint16_t status, std::string_view message) {
  return tarn::testing::respond(
      status, R"({"errorCode":"RPC_ERROR","httpStatus":)" + std::to_string(status) +
                  R"(,"implementationDetails":{},"message":")" + std::string(message) + R"("})");
}

tarn::testing::FakeAnswer json_answer(std::string body) { return tarn::testing::respond(200, std::move(body)); }

tarn::testing::FakeAnswer never_completed() {
  // The body stops in the middle of an object and then stalls, so the client has a 200 status but
  // waits for the rest until its time limit ends the read.
  tarn::testing::FakeAnswer answer = tarn::testing::respond(200, R"({"partial":)");
  answer.stall_body = true;
  return answer;
}

// Checks the result text and the exact list of requests for each case. An empty exchange list
// therefore asserts that nothing was sent, and a failed case is reported by name without stopping
// those after it.
void run_cases(const std::vector<CommandCase>& cases, std::chrono::milliseconds time_limit) {
  for (const CommandCase& c : cases) {
    // A fake of its own per case, so that an answer scripted for a request
    // that never came cannot answer the next case.
    CommandHarness harness(time_limit);
    const Outcome outcome = harness.run(c.state, c.command, c.exchanges);
    std::vector<std::string> expected;
    for (const Exchange& exchange : c.exchanges) expected.push_back(exchange.request);
    EXPECT_EQ(outcome.result, c.result) << c.name;
    EXPECT_EQ(outcome.requests, expected) << c.name;
  }
}

}  // namespace tarn::core::testing
