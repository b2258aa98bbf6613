// The Live Client Data client against a stand-in without authentication:
// which answers give a game time, and that every failure gives none quietly.
#include "lcu/live.hpp"

#include <gtest/gtest.h>

#include "common/json.hpp"

#include "support/fake_lcu.hpp"
#include "support/log_capture.hpp"

namespace tarn::lcu {
namespace {

using namespace std::chrono_literals;
using testing::FakeAnswer;
using testing::FakeLcu;
using testing::respond;

// Most tests here script one answer on a fake HTTPS server, point a LiveClient at it and check the
// optional number that comes back. The fixture holds the server and the io_context; make_client
// builds a client that trusts the given server's root, and fetch runs a single request to its end.
// This path has to be the same in the client's URL and in the scripted answer, or the fake would
// answer 404. The last two tests need no server: one times the body reader on its own, the other
// checks the default options.
constexpr const char* kPath = "/liveclientdata/gamestats";

class LiveClientTest : public ::testing::Test {
 protected:
  // Answers that should be read get a limit no loaded machine reaches; the
  // failures that come from the limit get a short one.
  LiveClient make_client(const FakeLcu& server, std::chrono::milliseconds time_limit = 30s) {
    auto client = LiveClient::create({server.base_url() + kPath, server.root_pem(), time_limit});
    EXPECT_TRUE(client) << client.error().to_string();
    return *client;
  }

  std::optional<double> fetch(const LiveClient& client) {
    return testing::run_on(io, fetch_game_time(client));
  }

  boost::asio::io_context io;
  // Without a token the fake demands no authentication, so a client that sends no credentials gets
  // its answers.
  FakeLcu live{{.token = std::nullopt}};
};

TEST_F(LiveClientTest, ReadsTheGameTimeOfReadableAnswers) {
  struct Case {
    FakeAnswer answer;
    std::optional<double> game_time;
  };
  // A number counts when it is the one outermost gameTime or the single element of an array.
  // Repeated keys elsewhere do no harm: gameTime 1 and 2 inside "nested" still leave the outer 5.
  // Two outermost gameTime keys give nothing, as neither can be preferred. The status matters as
  // well: 201 is read, while 404 and 500 give nothing even with a readable body.
  const Case cases[] = {
      {respond(200, R"({"gameMode":"CLASSIC","gameTime":12.5,"mapName":"Map11"})"), 12.5},
      {respond(200, R"({"gameTime":600})"), 600.0},
      {respond(200, " \n{\"gameTime\":-1e2}\r\n"), -100.0},
      {respond(200, R"([12.5])"), 12.5},
      {respond(200, R"({"x":1,"x":{"y":null},"gameTime":4})"), 4.0},
      {respond(200, R"({"nested":{"gameTime":1,"gameTime":2},"gameTime":5})"), 5.0},
      {respond(201, R"({"gameTime":7})"), 7.0},
      {respond(200, R"({})"), std::nullopt},
      {respond(200, R"({"gameTime":null})"), std::nullopt},
      {respond(200, R"({"gameTime":"12.5"})"), std::nullopt},
      {respond(200, R"({"gameTime":true})"), std::nullopt},
      {respond(200, R"({"gameTime":1,"gameTime":2})"), std::nullopt},
      {respond(200, R"([])"), std::nullopt},
      {respond(200, R"([1,2])"), std::nullopt},
      {respond(200, R"([null])"), std::nullopt},
      {respond(200, R"(12.5)"), std::nullopt},
      {respond(200, R"({"gameTime":1} x)"), std::nullopt},
      {respond(200, ""), std::nullopt},
      {respond(200, "\xEF\xBB\xBF{\"gameTime\":1}"), std::nullopt},
      {respond(404, R"({"gameTime":1})"), std::nullopt},
      {respond(500, R"({"gameTime":1})"), std::nullopt},
  };
  const LiveClient client = make_client(live);
  for (const Case& c : cases) {
    // Replaces the standing answer of the round before, so one client serves all cases.
    live.answer("GET", kPath, c.answer);
    EXPECT_EQ(fetch(client), c.game_time) << c.answer.status << " " << c.answer.body;
  }
}

TEST_F(LiveClientTest, SendsNoCredentials) {
  live.answer("GET", kPath, respond(200, R"({"gameTime":1})"));
  // Getting the value first proves that the request went through, so the missing header below is
  // not just a missing request.
  ASSERT_EQ(fetch(make_client(live)), 1.0);
  ASSERT_EQ(live.requests().size(), 1u);
  EXPECT_EQ(live.requests()[0].target, kPath);
  EXPECT_FALSE(live.requests()[0].header("Authorization"));
}

TEST_F(LiveClientTest, EveryFailureGivesNothingAndLogsNothing) {
  // Set up before the first fetch so that it covers every failure in the test.
  testing::LogCapture logs;
  const LiveClient client = make_client(live, 200ms);

  FakeAnswer slow = respond(200, R"({"gameTime":1})");
  // Ten times the client's limit of 200 ms, so the limit must end the wait.
  slow.delay = 2s;
  live.answer("GET", kPath, slow);
  EXPECT_EQ(fetch(client), std::nullopt) << "answer later than the time limit";

  FakeAnswer stalled = respond(200, R"({"gameTime":1})");
  stalled.stall_body = true;
  live.answer("GET", kPath, stalled);
  EXPECT_EQ(fetch(client), std::nullopt) << "body unfinished at the time limit";

  std::uint16_t closed_port = 0;
  {
    FakeLcu gone({.token = std::nullopt});
    // Once this fake is destroyed nothing listens on its port, which gives an address that should
    // refuse the connection.
    closed_port = gone.port();
  }
  auto nothing_listening =
      LiveClient::create({"https://127.0.0.1:" + std::to_string(closed_port) + kPath, live.root_pem(), 200ms});
  // Creating a client does not connect, so it succeeds even with nobody listening; the failure
  // belongs to the fetch.
  ASSERT_TRUE(nothing_listening);
  EXPECT_EQ(fetch(*nothing_listening), std::nullopt);

  FakeLcu foreign({.certificate = testing::ServerCertificate::ForeignRoot, .token = std::nullopt});
  // A perfectly readable answer is scripted, so only the certificate can be the reason for getting
  // nothing. This client also has the default limit of 30 s, not the short one.
  foreign.answer("GET", kPath, respond(200, R"({"gameTime":1})"));
  EXPECT_EQ(fetch(make_client(foreign)), std::nullopt) << "certificate under another root";

  EXPECT_TRUE(logs.lines().empty());
}

TEST_F(LiveClientTest, AnErrorStatusIsDroppedWithoutWaitingForItsBody) {
  // The limit is twice the 5 s allowed below: a client that waited for the stalled body would run
  // the full 10 s and fail the check.
  auto patient = LiveClient::create({live.base_url() + kPath, live.root_pem(), 10s});
  ASSERT_TRUE(patient);
  FakeAnswer stalled = respond(500, R"({"message":"partial)");
  stalled.stall_body = true;
  live.answer("GET", kPath, stalled);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(fetch(*patient), std::nullopt);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s) << "the body was awaited";
}

TEST(ReadGameTime, TakesTimeInProportionToTheBody) {
  // About 1 MiB of empty objects in one array under the outermost object.
  std::string body = R"({"x":[{})";
  while (body.size() < (1u << 20)) body += ",{}";
  body += "]}";
  using Clock = std::chrono::steady_clock;
  // Takes the better of two runs, so that a single interruption of the process does not spoil the
  // comparison.
  const auto fastest = [](auto task) {
    auto best = Clock::duration::max();
    for (int i = 0; i < 2; ++i) {
      const auto start = Clock::now();
      task();
      best = std::min(best, Clock::now() - start);
    }
    return best;
  };
  const auto parse = fastest([&] { ASSERT_TRUE(json::parse(body)); });
  // The body has no gameTime, so the reader finds nothing but still has to go through all of it.
  const auto read = fastest([&] { EXPECT_EQ(read_game_time(body), std::nullopt); });
  // Parsing once more to count the outermost keys costs about one more parse.
  EXPECT_LT(read, 10 * parse) << "parse " << parse.count() << " ns, read " << read.count() << " ns";
  // The gameTime inside the array is passed over, although it comes first.
  EXPECT_EQ(read_game_time(R"({"x":[{},{"gameTime":1}],"gameTime":2.5})"), 2.5);
}

TEST(LiveClient, DefaultsToTheGameStatsResourceAndTheLeagueRoot) {
  EXPECT_EQ(kGameStatsUrl, "https://127.0.0.1:2999/liveclientdata/gamestats");
  EXPECT_EQ(LiveClientOptions{}.url, kGameStatsUrl);
  EXPECT_EQ(LiveClientOptions{}.time_limit, 1s);
  EXPECT_TRUE(LiveClient::create());
  // Text that holds no certificate is turned down at creation, before any request is made.
  auto unusable = LiveClient::create({.trust_anchor_pem = "nothing"});
  ASSERT_FALSE(unusable);
  EXPECT_EQ(unusable.error().kind(), LcuError::Kind::Http);
}

}  // namespace
}  // namespace tarn::lcu
