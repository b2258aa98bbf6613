// The commands' League client writes against the fake League client: the
// exact bytes that go out, what the answers become, and the encoding of path
// and query pieces.
#include "core/commands/requests.hpp"

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "support/fake_lcu.hpp"

namespace tarn::core {
namespace {

using testing::FakeLcu;
using testing::respond;

// Holds the fake League client and the io_context that runs the request coroutines. A test sets an
// answer, makes a client, runs one of the lcu_ functions to its end, and then looks at the result
// and at the request that arrived. percent_encode is checked both within a whole target and by
// itself on single texts.
class LcuWritesTest : public ::testing::Test {
 protected:
  lcu::LcuClient make_client() {
    // root_pem() supplies the fake League client's own root certificate, which the client needs to
    // verify the TLS connection.
    auto client = lcu::LcuClient::create(lcu.credentials(), nullptr, {lcu.root_pem()});
    EXPECT_TRUE(client) << client.error().to_string();
    return *client;
  }

  // Returns once the coroutine has finished, so the received requests can be read straight
  // afterwards.
  CommandResult run(boost::asio::awaitable<CommandResult> task) { return testing::run_on(io, std::move(task)); }

  // The one request the fake League client received.
  testing::ReceivedRequest only_request() {
    const auto requests = lcu.requests();
    EXPECT_EQ(requests.size(), 1u);
    // EXPECT_EQ records a failure but carries on, so an empty list still gets here, and front() on
    // it would be undefined behaviour.
    return requests.empty() ? testing::ReceivedRequest{} : requests.front();
  }

  boost::asio::io_context io;
  FakeLcu lcu;
};

// Keys are sorted by byte value at each level, whatever order they were added in: "B" is 0x42, "_"
// is 0x5F, then come the lower-case letters, and "é" is last because it starts with 0xC3.
TEST_F(LcuWritesTest, BodiesGoOutCompactWithKeysInByteOrder) {
  lcu.answer("POST", "/lol-lobby/v2/lobby", respond(200, R"({"canStartActivity":false})"));
  const lcu::LcuClient client = make_client();

  // Added in an order that is not the written one, nested and with negative
  // and unsigned 64-bit integers.
  json::Value configuration = json::Value::object();
  configuration["teamSize"] = 5;
  configuration["mapId"] = 11;
  configuration["gameMode"] = "PRACTICETOOL";
  json::Value lobby = json::Value::object();
  lobby["lobbyName"] = "Tarn's game";
  lobby["configuration"] = configuration;
  json::Value body = json::Value::object();
  body["queueId"] = -1;
  body["isCustom"] = true;
  body["customGameLobby"] = lobby;
  // The explicit unsigned type keeps the largest 64-bit value exact; as a signed number it would
  // be written as -1.
  body["summonerIds"] = json::Value::array({std::uint64_t{18446744073709551615u}, 0});
  body["\xC3\xA9"] = "e acute";
  body["_"] = "underscore";
  body["B"] = "capital";

  const CommandResult result = run(lcu_post(client, "/lol-lobby/v2/lobby", body));
  ASSERT_TRUE(result) << result.error().message;
  const auto request = only_request();
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.target, "/lol-lobby/v2/lobby");
  EXPECT_EQ(request.header("Content-Type"), "application/json");
  // The adjacent literals join into one string without a break, so the body must have no white
  // space between its tokens.
  EXPECT_EQ(request.body,
            R"({"B":"capital","_":"underscore","customGameLobby":{"configuration":{"gameMode":"PRACTICETOOL",)"
            R"("mapId":11,"teamSize":5},"lobbyName":"Tarn's game"},"isCustom":true,"queueId":-1,)"
            R"("summonerIds":[18446744073709551615,0],"é":"e acute"})");
}

// Each row checks the method and the exact body. Bodies need not be objects: a bare string and an
// array go out as they are.
TEST_F(LcuWritesTest, EachFunctionSendsItsMethodAndOnlyTheBodyItIsGiven) {
  const lcu::LcuClient client = make_client();
  // spell2Id is given first, so the expected bodies also show the sorting of keys.
  const json::Value body = {{"spell2Id", 4}, {"spell1Id", 14}};
  struct Case {
    const char* method;
    // A function, so that the awaitable is made when its row runs, after the answer has been set.
    std::function<boost::asio::awaitable<CommandResult>()> send;
    std::string body;
  };
  const Case cases[] = {
      {"POST", [&] { return lcu_post(client, "/w"); }, ""},
      {"POST", [&] { return lcu_post(client, "/w", body); }, R"({"spell1Id":14,"spell2Id":4})"},
      {"PUT", [&] { return lcu_put(client, "/w", json::Value("DECLINED")); }, R"("DECLINED")"},
      {"PATCH", [&] { return lcu_patch(client, "/w", body); }, R"({"spell1Id":14,"spell2Id":4})"},
      {"PATCH", [&] { return lcu_patch(client, "/w", json::Value::array({3, -2})); }, "[3,-2]"},
      {"DELETE", [&] { return lcu_delete(client, "/w"); }, ""},
  };
  for (const Case& c : cases) {
    // only_request() expects exactly one request, so the previous row's has to be removed first.
    lcu.clear_requests();
    lcu.answer(c.method, "/w", respond(204));
    const CommandResult result = run(c.send());
    EXPECT_TRUE(result) << c.method << " " << c.body;
    const auto request = only_request();
    EXPECT_EQ(request.method, c.method);
    EXPECT_EQ(request.body, c.body) << c.method;
    // Without a body there must be no Content-Type either, since there is no content to describe.
    if (c.body.empty()) {
      EXPECT_FALSE(request.header("Content-Type")) << c.method;
    }
  }
}

// A 2xx status is a success whatever the body holds. Other statuses here become Rejected, with the
// best text the error body can give.
TEST_F(LcuWritesTest, AnswersBecomeSuccessOrTheErrorTheUserSees) {
  const lcu::LcuClient client = make_client();
  struct Case {
    const char* name;
    testing::FakeAnswer answer;
    // nullopt stands for an expected success.
    std::optional<CommandError> error;
  };
  // "message" is used just when it is a string: with "message":7 the whole body becomes the text.
  // An empty body is read as null.
  const Case cases[] = {
      {"204 with an empty body", respond(204), std::nullopt},
      {"200 with a body that is not JSON", respond(200, "OK"), std::nullopt},
      {"201 with JSON", respond(201, R"({"id":1})"), std::nullopt},
      {"404 with a message", respond(404, R"({"httpStatus":404,"message":"Invitation not found"})"),
       CommandError{ErrorKind::Rejected, "Invitation not found"}},
      {"500 with a message",
       respond(500, R"({"errorCode":"RPC_ERROR","httpStatus":500,"message":"LOBBY_NOT_FOUND"})"),
       CommandError{ErrorKind::Rejected, "LOBBY_NOT_FOUND"}},
      {"400 without a message", respond(400, R"({"errorCode":"BAD_REQUEST","message":7})"),
       CommandError{ErrorKind::Rejected, R"({"errorCode":"BAD_REQUEST","message":7})"}},
      {"409 with an empty body", respond(409), CommandError{ErrorKind::Rejected, "null"}},
  };
  for (const Case& c : cases) {
    // The rows share one method and path, so each new answer has to replace the one before.
    lcu.answer("DELETE", "/lol-lobby/v2/lobby", c.answer);
    const CommandResult result = run(lcu_delete(client, "/lol-lobby/v2/lobby"));
    if (c.error) {
      // ASSERT stops here on an unexpected success, because error() on the next line needs a
      // failed result.
      ASSERT_FALSE(result) << c.name;
      EXPECT_EQ(result.error(), *c.error) << c.name;
    } else {
      EXPECT_TRUE(result) << c.name << ": " << result.error().message;
    }
  }
}

TEST_F(LcuWritesTest, AnUnreachableClientIsAnInternalError) {
  const lcu::LcuClient client = make_client();
  // Stopped after the client has been created, so the failure comes from sending the request and
  // not from the setup.
  lcu.stop();
  const CommandResult result = run(lcu_post(client, "/lol-matchmaking/v1/ready-check/accept"));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, ErrorKind::Internal);
  EXPECT_TRUE(result.error().message.starts_with("http: ")) << result.error().message;
}

// An id with slashes must stay one path segment, and "+" is sent as %2B because a query reader may
// take a plain "+" for a space.
TEST_F(LcuWritesTest, EncodedPiecesReachTheClientUnchanged) {
  const std::string target = "/lol-lobby/v2/received-invitations/" + percent_encode("inv 1/../x?y#z") +
                             "/accept?gameName=" + percent_encode("Näme Spåce") +
                             "&tagLine=" + percent_encode("#EUW+1");
  // The text is pinned here because the last check compares the target with itself, which shows
  // just that sending did not alter it; a second encoding would turn %2F into %252F.
  EXPECT_EQ(target,
            "/lol-lobby/v2/received-invitations/inv%201%2F..%2Fx%3Fy%23z/accept"
            "?gameName=N%C3%A4me%20Sp%C3%A5ce&tagLine=%23EUW%2B1");
  lcu.answer("POST", target, respond(204));
  const CommandResult result = run(lcu_post(make_client(), target));
  EXPECT_TRUE(result) << result.error().message;
  EXPECT_EQ(only_request().target, target);
}

// Encoding works on bytes, not characters: the two characters of 名前 take three bytes each and give
// six escapes. Letters, digits and "-", ".", "_", "~" stay, and a space becomes %20.
TEST(PercentEncode, KeepsUnreservedBytesAndWritesTheRestAsUpperCaseHex) {
  struct Case {
    std::string text;
    std::string encoded;
  };
  // The row that starts with a zero byte passes its length of 3, because a plain literal would end
  // at that byte and give an empty string.
  const Case cases[] = {
      {"Name Space#EUW", "Name%20Space%23EUW"},
      {"a~b-c.d_e", "a~b-c.d_e"},
      {"AZaz09", "AZaz09"},
      {"\xC3\xA9", "%C3%A9"},
      {"Zoë/Ünïcode#1", "Zo%C3%AB%2F%C3%9Cn%C3%AFcode%231"},
      {"名前", "%E5%90%8D%E5%89%8D"},
      {"+/%?&=", "%2B%2F%25%3F%26%3D"},
      {"\t", "%09"},
      {std::string("\0\x7f\xff", 3), "%00%7F%FF"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(percent_encode(c.text), c.encoded) << c.text;
}

}  // namespace
}  // namespace tarn::core
