// Lobby and party commands through perform_command against the fake League
// client: each check's text in its order, the League client's refusals, and
// the exact requests of each success.
#include "core/commands/lobby_commands.hpp"

#include <gtest/gtest.h>

#include "command_harness.hpp"

namespace tarn::core::testing {
namespace {

using namespace std::chrono_literals;
using tarn::testing::respond;
using namespace tarn::core::commands;

// Runs lobby, party and invitation commands from prepared States and compares the result text and
// the requests sent. A row gives a name, a State, a command, the expected exchanges in order and
// the result; an empty exchange list means the State alone was enough to refuse the command. The
// small builders change one or two facts of a sample State, so that a row can break two rules at
// once and show which check comes first.
State in_phase(State state, Phase phase) {
  state.phase = phase;
  return state;
}

// A default State has no lobby, so the phase is the one thing that varies here.
State without_lobby(Phase phase = Phase::None) {
  State state;
  state.phase = phase;
  return state;
}

// Fails both accept checks when the phase is a busy one, which is how the order of the two is
// tested. Index 0 needs invited_state() to hold an invitation; the rows below address it as inv-1.
State invitation_not_acceptable(Phase phase) {
  State state = in_phase(invited_state(), phase);
  state.invites[0].can_accept = false;
  return state;
}

// The refusals come in the order busy phase, matchmaking, custom lobby, not the leader. The first
// row is in a custom lobby during ChampSelect and must get the text about the phase. Without a
// lobby the last two checks have nothing to refuse, so the request goes out at once.
TEST(CreateLobby, ChecksPhaseThenCustomThenQueueRight) {
  // Reconnect counts as being in a game, but EndOfGame does not: the last row posts from it. That
  // row's queue id of -5 is sent as given, so judging queue ids is left to the League client.
  run_cases({
      {"busy phase first, even in a custom lobby", in_phase(custom_lobby_state(), Phase::ChampSelect),
       CreateLobby{420}, {}, "invalid_state: can't change the lobby during champ select or a game"},
      {"in a game", in_phase(lobby_state(), Phase::InProgress), CreateLobby{420}, {},
       "invalid_state: can't change the lobby during champ select or a game"},
      {"reconnect", without_lobby(Phase::Reconnect), CreateLobby{420}, {},
       "invalid_state: can't change the lobby during champ select or a game"},
      {"matchmaking", in_phase(lobby_state(), Phase::Matchmaking), CreateLobby{420}, {},
       "invalid_state: stop matchmaking before changing the queue"},
      {"custom lobby, even its owner", custom_lobby_state(), CreateLobby{420}, {},
       "invalid_state: leave the custom game to queue for a match"},
      {"not the leader", member_state(), CreateLobby{420}, {},
       "invalid_state: only the party leader can change the queue"},
      {"no lobby posts at once", without_lobby(), CreateLobby{420},
       {{R"(POST /lol-lobby/v2/lobby {"queueId":420})"}}, "ok"},
      {"leader changes the queue", lobby_state(), CreateLobby{450},
       {{R"(POST /lol-lobby/v2/lobby {"queueId":450})"}}, "ok"},
      {"negative queue id", in_phase(lobby_state(), Phase::EndOfGame), CreateLobby{-5},
       {{R"(POST /lol-lobby/v2/lobby {"queueId":-5})"}}, "ok"},
  });
}

// Both commands need a lobby but not its leadership, as the successful rows with member_state()
// show. The phase is no substitute for a lobby: Phase::Lobby without one is still refused.
TEST(LeaveLobbyAndPositions, NeedALobby) {
  // The order of the two positions is kept, so Middle then Bottom gives MIDDLE as firstPreference
  // and BOTTOM as secondPreference. Fill and Unselected are written out like the others and not
  // left out of the body.
  run_cases({
      {"leave without lobby", without_lobby(Phase::Lobby), LeaveLobby{}, {}, "invalid_state: not in a lobby"},
      {"leave", member_state(), LeaveLobby{}, {{"DELETE /lol-lobby/v2/lobby"}}, "ok"},
      {"positions without lobby", without_lobby(), SetPositions{Position::Top, Position::Jungle}, {},
       "invalid_state: not in a lobby"},
      {"positions as the client names them", member_state(), SetPositions{Position::Middle, Position::Bottom},
       {{R"(PUT /lol-lobby/v2/lobby/members/localMember/position-preferences {"firstPreference":"MIDDLE","secondPreference":"BOTTOM"})"}},
       "ok"},
      {"fill and unselected", lobby_state(), SetPositions{Position::Fill, Position::Unselected},
       {{R"(PUT /lol-lobby/v2/lobby/members/localMember/position-preferences {"firstPreference":"FILL","secondPreference":"UNSELECTED"})"}},
       "ok"},
      {"top and utility", lobby_state(), SetPositions{Position::Top, Position::Utility},
       {{R"(PUT /lol-lobby/v2/lobby/members/localMember/position-preferences {"firstPreference":"TOP","secondPreference":"UTILITY"})"}},
       "ok"},
  });
}

// Checks the names without a request. Jungle depends on this test, since the one SetPositions row
// that uses it is refused before a body is written.
TEST(PositionToClient, NamesEveryPosition) {
  EXPECT_EQ(position_to_client(Position::Top), "TOP");
  EXPECT_EQ(position_to_client(Position::Jungle), "JUNGLE");
  EXPECT_EQ(position_to_client(Position::Middle), "MIDDLE");
  EXPECT_EQ(position_to_client(Position::Bottom), "BOTTOM");
  EXPECT_EQ(position_to_client(Position::Utility), "UTILITY");
  EXPECT_EQ(position_to_client(Position::Fill), "FILL");
  EXPECT_EQ(position_to_client(Position::Unselected), "UNSELECTED");
}

// The body is a JSON string by itself, quotes included, and not an object with a key: true gives
// "open" and false gives "closed". A State without a lobby must get the lobby text and not the
// leader text, so the lobby is checked first.
TEST(SetPartyType, LeaderSendsABareJsonString) {
  run_cases({
      {"no lobby", without_lobby(), SetPartyType{true}, {}, "invalid_state: not in a lobby"},
      {"not the leader", member_state(), SetPartyType{true}, {}, "invalid_state: only the party leader can do that"},
      {"closed", lobby_state(), SetPartyType{false}, {{R"(PUT /lol-lobby/v2/lobby/partyType "closed")"}}, "ok"},
      {"open", lobby_state(), SetPartyType{true}, {{R"(PUT /lol-lobby/v2/lobby/partyType "open")"}}, "ok"},
  });
}

// The rows spread one order of checks over three commands: a lobby, leadership, the target being a
// member, the target not being the local player, the target not being a bot. On success the
// target's summoner id goes into the path and no body is sent.
TEST(MemberCommands, CheckTheTargetInOrderThenPostById) {
  State huge_id = lobby_state();
  // This is the largest unsigned 64-bit value. Passing it through a signed or floating-point type
  // on the way to the path would change its digits.
  huge_id.lobby->members[1].summoner_id = 18446744073709551615ull;
  State local_bot = lobby_state();
  // The local player is now a bot too, so Promote{1} breaks two rules at once; the answer "that's
  // you" shows that the self check comes before the bot check.
  local_bot.lobby->members[0].is_bot = true;
  // As the results show, id 1 in lobby_state() is the local player, 2 is another player, 3 is a
  // bot and 42 is nobody. SetMemberCanInvite chooses between grant-invite and revoke-invite by its
  // flag.
  run_cases({
      {"no lobby", without_lobby(), Kick{2}, {}, "invalid_state: not in a lobby"},
      {"not the leader, before the members", member_state(), Kick{42}, {},
       "invalid_state: only the party leader can do that"},
      {"stranger", lobby_state(), Kick{42}, {}, "invalid_state: they're not in the lobby"},
      {"self", lobby_state(), Promote{1}, {}, "invalid_state: that's you"},
      {"self who is also a bot", local_bot, Promote{1}, {}, "invalid_state: that's you"},
      {"bot", lobby_state(), SetMemberCanInvite{3, true}, {}, "invalid_state: that's a bot"},
      {"grant", lobby_state(), SetMemberCanInvite{2, true}, {{"POST /lol-lobby/v2/lobby/members/2/grant-invite"}},
       "ok"},
      {"revoke", lobby_state(), SetMemberCanInvite{2, false},
       {{"POST /lol-lobby/v2/lobby/members/2/revoke-invite"}}, "ok"},
      {"kick", lobby_state(), Kick{2}, {{"POST /lol-lobby/v2/lobby/members/2/kick"}}, "ok"},
      {"promote", lobby_state(), Promote{2}, {{"POST /lol-lobby/v2/lobby/members/2/promote"}}, "ok"},
      {"largest summoner id in decimal", huge_id, Kick{18446744073709551615ull},
       {{"POST /lol-lobby/v2/lobby/members/18446744073709551615/kick"}}, "ok"},
  });
}

// Accepting looks for the invitation, then at can_accept, then at the phase. With can_accept false
// during Matchmaking both later checks would refuse, and the "rejected" text must win. Declining
// needs just the invitation, so it goes through even in a game and even when can_accept is false.
TEST(ReceivedInvitations, AcceptChecksTheClientsVerdictBeforeThePhase) {
  State awkward = invited_state();
  // These characters would split or end a path segment if sent raw. Encoded, "/" becomes %2F and
  // U+00E9 becomes %C3%A9, while dots stay as they are; "../" therefore turns into "..%2F" and
  // remains part of one segment.
  awkward.invites[0].id = "a/b?c#d%e f/../\u00E9";
  // Ids are matched exactly: neither "INV-1" nor "inv-1 " with its trailing space finds inv-1. The
  // can_accept refusal has the kind rejected because it passes on the client's verdict, while the
  // other refusals are invalid_state.
  run_cases({
      {"unknown invitation", invited_state(), AcceptInvite{"inv-2"}, {},
       "invalid_state: that invitation is no longer open"},
      {"letter case counts", invited_state(), AcceptInvite{"INV-1"}, {},
       "invalid_state: that invitation is no longer open"},
      {"not acceptable, even while queued", invitation_not_acceptable(Phase::Matchmaking), AcceptInvite{"inv-1"},
       {}, "rejected: the League client says you can't join that lobby"},
      {"acceptable while queued", in_phase(invited_state(), Phase::Matchmaking), AcceptInvite{"inv-1"}, {},
       "invalid_state: finish your current game or queue first"},
      {"acceptable in champ select", in_phase(invited_state(), Phase::ChampSelect), AcceptInvite{"inv-1"}, {},
       "invalid_state: finish your current game or queue first"},
      {"accept", invited_state(), AcceptInvite{"inv-1"},
       {{"POST /lol-lobby/v2/received-invitations/inv-1/accept"}}, "ok"},
      {"accept encodes the id", awkward, AcceptInvite{"a/b?c#d%e f/../\u00E9"},
       {{"POST /lol-lobby/v2/received-invitations/a%2Fb%3Fc%23d%25e%20f%2F..%2F%C3%A9/accept"}}, "ok"},
      {"decline unknown", invited_state(), DeclineInvite{"inv-1 "}, {},
       "invalid_state: that invitation is no longer open"},
      {"decline in a game, not acceptable", invitation_not_acceptable(Phase::InProgress), DeclineInvite{"inv-1"},
       {{"POST /lol-lobby/v2/received-invitations/inv-1/decline"}}, "ok"},
      {"decline encodes the id", awkward, DeclineInvite{"a/b?c#d%e f/../\u00E9"},
       {{"POST /lol-lobby/v2/received-invitations/a%2Fb%3Fc%23d%25e%20f%2F..%2F%C3%A9/decline"}}, "ok"},
  });
}

// A summoner record as the League client answers it, with keys the command
// does not read.
std::string summoner_answer(std::uint64_t summoner_id) {
  // The first literal stops right after the colon, so the id is written as a bare JSON integer,
  // such as "summonerId":77. The puuid is p-9 whatever was looked up; the invitation takes its
  // toPuuid from the command and not from this answer.
  return R"({"accountId":1,"displayName":"","gameName":"Some One","internalName":"","puuid":"p-9","summonerId":)" +
         std::to_string(summoner_id) + R"(,"summonerLevel":31,"tagLine":"EUW"})";
}

// A success takes two requests in order: a GET that looks up the summoner id, then the POST that
// invites. The lookup can add toSummonerId but cannot stop the invitation; after a 404, a 500 or
// an unreadable answer the POST goes out with the puuid alone. Just the outcome of the POST
// decides the result. Both State checks come before the lookup, so a refused command sends
// nothing.
TEST(Invite, LooksTheSummonerUpAndInvitesWhateverTheLookupGives) {
  // Takes the puuid already encoded, so that a row spells out the escapes it expects and does not
  // depend on the encoder under test.
  const auto lookup = [](std::string puuid_path, tarn::testing::FakeAnswer answer) {
    return Exchange{"GET /lol-summoner/v2/summoners/puuid/" + puuid_path, std::move(answer)};
  };
  // A summoner id of 0 is treated like a failed lookup and left out of the body. The puuid is
  // neither trimmed nor checked: " p-9 " is sent as %20p-9%20 in the path and with its plain
  // spaces in the body, and an empty one is still sent.
  run_cases({
      {"no lobby", without_lobby(), Invite{"p-9"}, {}, "invalid_state: not in a lobby"},
      {"may not invite", member_state(), Invite{"p-9"}, {}, "invalid_state: you can't invite players to this lobby"},
      {"with the summoner id", lobby_state(), Invite{"p-9"},
       {lookup("p-9", json_answer(summoner_answer(77))),
        {R"(POST /lol-lobby/v2/lobby/invitations [{"toPuuid":"p-9","toSummonerId":77}])"}},
       "ok"},
      {"summoner id 0 left out", lobby_state(), Invite{"p-9"},
       {lookup("p-9", json_answer(summoner_answer(0))), {R"(POST /lol-lobby/v2/lobby/invitations [{"toPuuid":"p-9"}])"}},
       "ok"},
      {"lookup 404", lobby_state(), Invite{"p-9"},
       {lookup("p-9", client_refusal(404, "not found")), {R"(POST /lol-lobby/v2/lobby/invitations [{"toPuuid":"p-9"}])"}},
       "ok"},
      {"lookup 500", lobby_state(), Invite{"p-9"},
       {lookup("p-9", client_refusal(500, "boom")), {R"(POST /lol-lobby/v2/lobby/invitations [{"toPuuid":"p-9"}])"}},
       "ok"},
      {"lookup not JSON", lobby_state(), Invite{"p-9"},
       {lookup("p-9", json_answer("<html>")), {R"(POST /lol-lobby/v2/lobby/invitations [{"toPuuid":"p-9"}])"}},
       "ok"},
      {"lookup of the wrong shape", lobby_state(), Invite{"p-9"},
       {lookup("p-9", json_answer(R"({"summonerId":"77"})")),
        {R"(POST /lol-lobby/v2/lobby/invitations [{"toPuuid":"p-9"}])"}},
       "ok"},
      {"empty puuid is not refused", lobby_state(), Invite{""},
       {lookup("", client_refusal(404, "not found")), {R"(POST /lol-lobby/v2/lobby/invitations [{"toPuuid":""}])"}},
       "ok"},
      {"puuid encoded in the path only", lobby_state(), Invite{"../x?y#z%2F \u00E9"},
       {lookup("..%2Fx%3Fy%23z%252F%20%C3%A9", json_answer(summoner_answer(5))),
        {"POST /lol-lobby/v2/lobby/invitations [{\"toPuuid\":\"../x?y#z%2F \u00E9\",\"toSummonerId\":5}]"}},
       "ok"},
      {"puuid not trimmed", lobby_state(), Invite{" p-9 "},
       {lookup("%20p-9%20", client_refusal(404, "not found")),
        {R"(POST /lol-lobby/v2/lobby/invitations [{"toPuuid":" p-9 "}])"}},
       "ok"},
      {"refused invitation", lobby_state(), Invite{"p-9"},
       {lookup("p-9", json_answer(summoner_answer(77))),
        {R"(POST /lol-lobby/v2/lobby/invitations [{"toPuuid":"p-9","toSummonerId":77}])",
         client_refusal(400, "Invitation failed")}},
       "rejected: Invitation failed"},
  });
}

// The method is part of the text because an Exchange names its request as "METHOD path". The query
// must come in already encoded.
std::string alias_path(std::string_view query) { return "GET /lol-summoner/v1/alias/lookup?" + std::string(query); }

// Cleans up name and tag, asks the alias lookup for a puuid, and then goes on as Invite does, so a
// success takes three exchanges. The alias lookup has to succeed, as there is no puuid to invite
// without it. A 404, a missing puuid and an empty puuid all become "No player named", whereas a
// 503 passes on the client's own message.
TEST(InviteByRiotId, TrimsLooksUpAndInvites) {
  // The 9 in this answer is the toSummonerId of the invitation below, so the two must change
  // together.
  const Exchange summoner{"GET /lol-summoner/v2/summoners/puuid/p-9", json_answer(summoner_answer(9))};
  const Exchange invitation{R"(POST /lol-lobby/v2/lobby/invitations [{"toPuuid":"p-9","toSummonerId":9}])"};
  const auto found = [](std::string query) {
    // The puuid ties the steps together: p-9 from this answer is the path piece of the summoner
    // lookup and the toPuuid of the invitation. The alias in the answer differs from the name
    // asked for, which has no effect on the result.
    return Exchange{alias_path(query), json_answer(R"({"alias":{"gameName":"x","tagLine":"y"},"puuid":"p-9"})")};
  };
  // The tag is trimmed first and then loses its leading hash signs, with no second trim. " #EUW "
  // becomes "EUW", "# EUW" keeps its space and is sent as %20EUW, and " ## " ends up empty and is
  // refused. Hash signs inside the name or further into the tag stay and are sent as %23. The "No
  // player named" text uses the cleaned pieces.
  run_cases({
      {"no lobby", without_lobby(), InviteByRiotId{"Some One", "EUW"}, {}, "invalid_state: not in a lobby"},
      {"may not invite", member_state(), InviteByRiotId{"Some One", "EUW"}, {},
       "invalid_state: you can't invite players to this lobby"},
      {"empty name", lobby_state(), InviteByRiotId{" \u3000\t", "EUW"}, {},
       "invalid_state: enter a Riot ID like Name#TAG"},
      {"tag of hash signs only", lobby_state(), InviteByRiotId{"Some One", " ## "}, {},
       "invalid_state: enter a Riot ID like Name#TAG"},
      {"empty tag", lobby_state(), InviteByRiotId{"Some One", ""}, {}, "invalid_state: enter a Riot ID like Name#TAG"},
      {"found", lobby_state(), InviteByRiotId{" Some One ", " #EUW "},
       {found("gameName=Some%20One&tagLine=EUW"), summoner, invitation}, "ok"},
      {"two hash signs", lobby_state(), InviteByRiotId{"Some One", "##EUW"},
       {found("gameName=Some%20One&tagLine=EUW"), summoner, invitation}, "ok"},
      {"white space after the hash stays", lobby_state(), InviteByRiotId{"Some One", "# EUW"},
       {found("gameName=Some%20One&tagLine=%20EUW"), summoner, invitation}, "ok"},
      {"every piece encoded", lobby_state(), InviteByRiotId{"a/../b?c=d&e #%\u00E9", "x/..?&# %\u00E9"},
       {found("gameName=a%2F..%2Fb%3Fc%3Dd%26e%20%23%25%C3%A9&tagLine=x%2F..%3F%26%23%20%25%C3%A9"), summoner,
        invitation},
       "ok"},
      {"no such player", lobby_state(), InviteByRiotId{" Some One ", "#EUW"},
       {{alias_path("gameName=Some%20One&tagLine=EUW"), client_refusal(404, "not found")}},
       "rejected: No player named Some One#EUW"},
      {"answer without puuid", lobby_state(), InviteByRiotId{"Some One", "EUW"},
       {{alias_path("gameName=Some%20One&tagLine=EUW"), json_answer(R"({"alias":null})")}},
       "rejected: No player named Some One#EUW"},
      {"empty puuid", lobby_state(), InviteByRiotId{"Some One", "EUW"},
       {{alias_path("gameName=Some%20One&tagLine=EUW"), json_answer(R"({"puuid":""})")}},
       "rejected: No player named Some One#EUW"},
      {"lookup refused", lobby_state(), InviteByRiotId{"Some One", "EUW"},
       {{alias_path("gameName=Some%20One&tagLine=EUW"), client_refusal(503, "summoner service down")}},
       "rejected: summoner service down"},
      {"lookup answer unreadable", lobby_state(), InviteByRiotId{"Some One", "EUW"},
       {{alias_path("gameName=Some%20One&tagLine=EUW"), json_answer(R"({"puuid":7})")}},
       "internal: json: invalid type: integer `7`, expected a string"},
      {"summoner lookup failure ignored", lobby_state(), InviteByRiotId{"Some One", "EUW"},
       {found("gameName=Some%20One&tagLine=EUW"),
        {"GET /lol-summoner/v2/summoners/puuid/p-9", client_refusal(500, "x")},
        {R"(POST /lol-lobby/v2/lobby/invitations [{"toPuuid":"p-9"}])"}},
       "ok"},
  });
}

// A puuid that is present comes back unchanged and the names play no part. Without one, name and
// tag are joined by "#" exactly as given, so "A B" and " C" make "A B# C"; trimming has to happen
// before this call.
TEST(NoPlayerError, PassesAPuuidOrNamesTheRiotId) {
  EXPECT_EQ(*no_player_error(std::string("p-1"), "A", "B"), "p-1");
  // The bare error is wrapped in a CommandResult because that is what describe is given, and the
  // text then has the same "kind: message" form as the table rows.
  EXPECT_EQ(describe(CommandResult(no_player_error(std::nullopt, "A B", " C").error())),
            "rejected: No player named A B# C");
}

// The States here pass the checks, so each result depends on how the request ended. The client's
// message is used when the error body has one. Otherwise the body itself is shown as JSON: an
// object is shown whole, and text that is not JSON becomes a JSON string, which is where the
// quotes around the html come from.
TEST(LobbyCommands, LeagueClientFailuresOfTheWrite) {
  // In the last row, 1 << 20 gives a body of 1,048,576 letters that is not JSON, and the command
  // still succeeds: for a write, a 2xx status is enough.
  run_cases({
      {"404 with the client's message", lobby_state(), LeaveLobby{},
       {{"DELETE /lol-lobby/v2/lobby", client_refusal(404, "LOBBY_NOT_FOUND")}}, "rejected: LOBBY_NOT_FOUND"},
      {"error body not JSON", lobby_state(), Kick{2},
       {{"POST /lol-lobby/v2/lobby/members/2/kick", respond(500, "<html>oops</html>")}},
       R"(rejected: "<html>oops</html>")"},
      {"error body without message", lobby_state(), SetPartyType{true},
       {{R"(PUT /lol-lobby/v2/lobby/partyType "open")", respond(409, R"({"httpStatus":409})")}},
       R"(rejected: {"httpStatus":409})"},
      {"2xx body of any shape is success", lobby_state(), CreateLobby{420},
       {{R"(POST /lol-lobby/v2/lobby {"queueId":420})", json_answer(std::string(1 << 20, 'x'))}}, "ok"},
  });
  // These requests end by running out of time, so they get their own call with kStalledAnswerLimit
  // and the rows above keep the default. A stalled summoner lookup costs time but the invitation
  // still goes out; a stalled alias lookup ends the command with nothing further sent.
  run_cases({
                {"no answer in time", lobby_state(), LeaveLobby{},
                 {{"DELETE /lol-lobby/v2/lobby", never_completed()}}, "internal: http: read: timed out"},
                {"summoner lookup that never answers is skipped", lobby_state(), Invite{"p-9"},
                 {{"GET /lol-summoner/v2/summoners/puuid/p-9", never_completed()},
                  {R"(POST /lol-lobby/v2/lobby/invitations [{"toPuuid":"p-9"}])"}},
                 "ok"},
                {"alias lookup that never answers", lobby_state(), InviteByRiotId{"A", "B"},
                 {{alias_path("gameName=A&tagLine=B"), never_completed()}}, "internal: http: read: timed out"},
            },
            kStalledAnswerLimit);
}

}  // namespace
}  // namespace tarn::core::testing
