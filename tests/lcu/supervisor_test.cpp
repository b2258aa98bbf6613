// The supervisor against the fake League client, found through TARN_LCU_URL,
// on a short clock.
#include "lcu/supervisor.hpp"

#include <future>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_future.hpp>
#include <gtest/gtest.h>

#include "core/raw/tracked_paths.hpp"
#include "support/fake_lcu.hpp"
#include "support/log_capture.hpp"
#include "support/raw_peer.hpp"
#include "support/scoped_variable.hpp"

namespace tarn::lcu {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using namespace asio::experimental::awaitable_operators;
using testing::FakeLcu;
using testing::respond;

constexpr std::string_view kPhasePath = "/lol-gameflow/v1/gameflow-phase";
// Upper bound for waits that are expected to succeed; a passing wait returns as soon as its
// condition holds.
constexpr auto kPatience = 5s;

// Builds the message array the event socket carries, with uri and data filled in. The uri is
// pasted in unescaped, so it must not contain quotes or backslashes.
std::string event_frame(const std::string& uri, int data) {
  return R"([8,"OnJsonApiEvent",{"uri":")" + uri + R"(","eventType":"Update","data":)" + std::to_string(data) + "}]";
}

// What a received LcuEvent was, in words, so sequences compare at a glance.
std::string describe(const std::optional<LcuEvent>& event) {
  // An empty optional stands for both a timeout and an ended channel, so "nothing" does not tell
  // the two apart.
  if (!event) return "nothing";
  if (auto* connected = std::get_if<Connected>(&*event)) return "connected to " + connected->client.base_url();
  if (auto* payload = std::get_if<Payload>(&*event)) return "event " + payload->uri + " " + json::dump(payload->data);
  return "disconnected";
}

class SupervisorTest : public ::testing::Test {
 protected:
  // By default the first probe finds the client ready. Tests replace this answer, or queue answers
  // that are used up before it.
  SupervisorTest() { lcu_.answer("GET", std::string(kPhasePath), respond(200, R"("Lobby")")); }

  SupervisorConfig config() const {
    SupervisorConfig config;
    config.uris.assign(core::TRACKED_PATHS.begin(), core::TRACKED_PATHS.end());
    config.prefixes = {"/lol-chat/v1/"};
    // Pauses of a few milliseconds let a test go through several connection cycles quickly.
    config.retry = 30ms;
    config.probe_interval = 10ms;
    config.client_options = ClientOptions{lcu_.root_pem(), 2s};
    return config;
  }

  // The next event, or nothing after a while or when the channel has ended.
  std::optional<LcuEvent> receive(LcuEventReceiver& receiver, std::chrono::milliseconds patience = kPatience) {
    // The coroutine runs on the runtime's threads while the test thread blocks in get() below.
    // That wait also keeps the captured references to receiver and patience valid until the
    // coroutine has finished.
    auto waiting = asio::co_spawn(
        runtime_.executor(),
        [&]() -> asio::awaitable<std::optional<LcuEvent>> {
          asio::steady_timer timer(co_await asio::this_coro::executor, patience);
          // The first side to finish cancels the other. Index 0 means the channel answered, with
          // an event or with its end; index 1 means the timer ran out.
          auto first = co_await (receiver.receive() || timer.async_wait(asio::use_awaitable));
          if (first.index() == 0) co_return std::get<0>(std::move(first));
          co_return std::nullopt;
        },
        asio::use_future);
    return waiting.get();
  }

  std::string next(LcuEventReceiver& receiver) { return describe(receive(receiver)); }

  // Starts the task body directly, so that its end can be awaited.
  std::future<void> start(LcuEventSender sender) {
    return asio::co_spawn(runtime_.executor(), run_supervisor(config(), std::move(sender), runtime_.blocking_executor()),
                          asio::use_future);
  }

  std::vector<std::string> supervisor_lines() const { return logs_.messages("tarn_lcu::supervisor"); }

  // Waits until the supervisor has logged `count` lines.
  bool wait_for_lines(std::size_t count) const {
    // Polls the captured log every 5 ms and gives up after kPatience, so a missing line fails the
    // test instead of hanging it.
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (supervisor_lines().size() < count) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(5ms);
    }
    return true;
  }

  // The log line expected for a connection to lcu_. The token must show as redacted, and the
  // fields that the environment variables do not supply show as None.
  std::string connected_line() const {
    return "connected to League client creds=Credentials { base_url: \"" + lcu_.base_url() +
           "\", token: \"<redacted>\", pid: None, locale: None, region: None }";
  }

  // The order of these members matters. url_ and token_ are initialised from lcu_, so it must come
  // before them, and runtime_ comes last so that it is destroyed first, while the server, the
  // variables and the log capture still exist.
  testing::LogCapture logs_;
  FakeLcu lcu_;
  testing::ScopedVariable url_{"TARN_LCU_URL", lcu_.base_url()};
  testing::ScopedVariable token_{"TARN_LCU_TOKEN", lcu_.credentials().token};
  Runtime runtime_{2, 2};
};

TEST_F(SupervisorTest, AnnouncesEachConnectionPassesEventsOnAndReconnects) {
  // Three queued 404s and then the default 200 make four probes. The socket's upgrade request to
  // "/" is the fifth request counted below.
  for (int i = 0; i < 3; ++i) lcu_.answer_once("GET", std::string(kPhasePath), respond(404));
  auto receiver = spawn_supervisor(runtime_.executor(), runtime_.blocking_executor(), config());

  auto connected = receive(receiver);
  ASSERT_EQ(describe(connected), "connected to " + lcu_.base_url());
  EXPECT_EQ(std::get<Connected>(*connected).credentials, lcu_.credentials());
  EXPECT_EQ(supervisor_lines(), std::vector<std::string>{connected_line()}) << "the probe's 404s log nothing";
  const auto requests = lcu_.requests();
  ASSERT_EQ(requests.size(), 5u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(requests[i].target, kPhasePath);
  EXPECT_EQ(requests[4].target, "/");

  lcu_.push_text(event_frame("/lol-lobby/v2/lobby", 1));
  // This path extends a tracked one but is not itself listed, and the only configured prefix is
  // the chat one, so event 2 must be missing from what the receiver gets.
  lcu_.push_text(event_frame("/lol-lobby/v2/lobby/custom/available-bots", 2));
  lcu_.push_text(event_frame("/lol-chat/v1/friends", 3));
  lcu_.push_text(event_frame("/lol-lobby/v2/lobby", 4));
  // The close is queued behind the events, so all that pass the filter must arrive before
  // "disconnected".
  lcu_.push_close();
  EXPECT_EQ(next(receiver), "event /lol-lobby/v2/lobby 1");
  EXPECT_EQ(next(receiver), "event /lol-chat/v1/friends 3");
  EXPECT_EQ(next(receiver), "event /lol-lobby/v2/lobby 4");
  EXPECT_EQ(next(receiver), "disconnected");

  // A new cycle after the pause finds the client again; a restart of the
  // client ends that connection and a later cycle makes the next one.
  EXPECT_EQ(next(receiver), "connected to " + lcu_.base_url());
  lcu_.stop();
  EXPECT_EQ(next(receiver), "disconnected");
  // TARN_LCU_URL was set once, when the fixture was built, so the restarted server has to be
  // reachable at the same address.
  lcu_.start();
  EXPECT_EQ(next(receiver), "connected to " + lcu_.base_url());

  // A stopped server may reset the socket instead of closing it, which adds a
  // "closed the connection" line; the announcements are what matter here.
  auto lines = supervisor_lines();
  std::erase_if(lines, [](const std::string& line) { return line.starts_with("League client closed the connection: "); });
  // More lines can follow the first four, such as "not ready yet" while the server was down or the
  // third connection, so only the first four are compared.
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 4),
            (std::vector<std::string>{connected_line(), "League client disconnected", connected_line(),
                                      "League client disconnected"}));
  // Looks at the lines of every log target, not just the supervisor's, because the token must not
  // leak through any of them.
  for (const std::string& line : logs_.lines()) {
    EXPECT_EQ(line.find(lcu_.credentials().token), std::string::npos) << "token in: " << line;
  }
}

TEST_F(SupervisorTest, AReadErrorIsLoggedBeforeTheDisconnection) {
  auto receiver = spawn_supervisor(runtime_.executor(), runtime_.blocking_executor(), config());
  ASSERT_EQ(next(receiver), "connected to " + lcu_.base_url());
  // The explicit length keeps the trailing zero byte, which construction from a plain C string
  // would drop.
  lcu_.push_raw(std::string("\x83\x00", 2));
  EXPECT_EQ(next(receiver), "disconnected");
  const auto lines = supervisor_lines();
  // The three lines are the connection, the read error and the disconnection, in that order.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_TRUE(lines[1].starts_with("League client closed the connection: websocket: ")) << lines[1];
  EXPECT_EQ(lines[2], "League client disconnected");
}

TEST_F(SupervisorTest, ARepeatedErrorIsLoggedOnceUntilAConnectionSucceeds) {
  SupervisorConfig short_probe = config();
  // With two probes per cycle, eight requests mean the fourth cycle has begun its last probe, so
  // at least three cycles have already failed.
  short_probe.probe_attempts = 2;
  lcu_.answer("GET", std::string(kPhasePath), respond(500));
  auto [sender, receiver] = make_channel<LcuEvent>(kLcuEventCapacity);
  auto task = asio::co_spawn(runtime_.executor(),
                             run_supervisor(short_probe, std::move(sender), runtime_.blocking_executor()),
                             asio::use_future);

  ASSERT_TRUE(lcu_.wait_for_requests(8)) << "four cycles of two probes";
  const std::string never_ready = "League client connection failed: League client API never became ready";
  // Several cycles failed with the same text, yet a single warning is expected, and no other
  // target may have logged anything.
  EXPECT_EQ(logs_.lines(), std::vector<std::string>{"WARN tarn_lcu::supervisor: " + never_ready});

  lcu_.answer("GET", std::string(kPhasePath), respond(200, R"("Lobby")"));
  ASSERT_EQ(next(receiver), "connected to " + lcu_.base_url());
  // The failing answer must be in place before the close. Otherwise the next cycle, 30 ms later,
  // could still find the client ready and connect again.
  lcu_.answer("GET", std::string(kPhasePath), respond(500));
  lcu_.push_close();
  ASSERT_EQ(next(receiver), "disconnected");
  // Drops the requests of the earlier cycles, so that the wait below counts only probes made
  // around or after the disconnection.
  lcu_.clear_requests();
  ASSERT_TRUE(lcu_.wait_for_requests(8));

  EXPECT_EQ(supervisor_lines(), (std::vector<std::string>{never_ready, connected_line(), "League client disconnected",
                                                           never_ready}))
      << "the same error is logged again after a connection";
  { auto gone = std::move(receiver); }
  // The block above destroyed the receiver by moving it into a local. That must end the supervisor
  // even while its cycles keep failing.
  EXPECT_EQ(task.wait_for(kPatience), std::future_status::ready);
}

TEST_F(SupervisorTest, AlternatingErrorsAreLoggedEveryTime) {
  SupervisorConfig one_probe = config();
  // One probe per cycle turns each answer into exactly one cycle result, so the log alternates
  // just as the answers do.
  one_probe.probe_attempts = 1;
  // Odd probes are refused with a status, even ones end mid-answer. Neither
  // depends on a time limit, so a slow run sees the same lines.
  auto probes = std::make_shared<std::atomic<int>>(0);
  // The handler is kept by lcu_, which outlives this test body, so it shares ownership of the
  // counter instead of referring to a local.
  lcu_.answer("GET", std::string(kPhasePath), [probes](const testing::ReceivedRequest&) {
    testing::FakeAnswer answer = respond(500);
    // The counter is raised before the test for even: probe 1 gives a plain 500, probe 2 a 200
    // whose body is cut short, probe 3 a 500 again.
    answer.cut_body = ++*probes % 2 == 0;
    if (answer.cut_body) answer.status = 200;
    return answer;
  });
  auto receiver = spawn_supervisor(runtime_.executor(), runtime_.blocking_executor(), one_probe);
  ASSERT_TRUE(wait_for_lines(4));
  const auto lines = logs_.lines();
  for (std::size_t i = 0; i < 4; ++i) {
    const std::string expected = i % 2 == 0 ? "WARN tarn_lcu::supervisor: League client connection failed: "
                                            : "INFO tarn_lcu::supervisor: League client not ready yet: http: ";
    EXPECT_TRUE(lines[i].starts_with(expected)) << lines[i];
  }
}

TEST_F(SupervisorTest, AnUnreachableClientIsLoggedOnceAtInfo) {
  // This second server is started only to obtain an address, then stopped so that nothing answers
  // there. Its URL takes the place of the fixture's for this test.
  FakeLcu gone;
  testing::ScopedVariable url("TARN_LCU_URL", gone.base_url());
  gone.stop();
  auto receiver = spawn_supervisor(runtime_.executor(), runtime_.blocking_executor(), config());
  ASSERT_TRUE(wait_for_lines(1));
  // Eight times the 30 ms pause is 240 ms, enough for further cycles to fail and show a repeated
  // line if there were one.
  std::this_thread::sleep_for(config().retry * 8);
  const auto lines = supervisor_lines();
  ASSERT_EQ(lines.size(), 1u) << "the same text is not repeated";
  EXPECT_TRUE(lines[0].starts_with("League client not ready yet: http: ")) << lines[0];
}

TEST_F(SupervisorTest, EndsWithoutWorkWhenTheReceiverIsGoneFirst) {
  auto [sender, receiver] = make_channel<LcuEvent>(kLcuEventCapacity);
  { auto gone = std::move(receiver); }
  // The receiver is destroyed before the task starts, so the supervisor must notice the closed
  // channel before its first request.
  auto task = start(std::move(sender));
  ASSERT_EQ(task.wait_for(kPatience), std::future_status::ready);
  EXPECT_TRUE(lcu_.requests().empty()) << "no discovery, no session";
}

TEST_F(SupervisorTest, HoldsTheSocketBackWhileTheChannelIsFullAndLosesNothing) {
  auto receiver = spawn_supervisor(runtime_.executor(), runtime_.blocking_executor(), config());
  ASSERT_EQ(next(receiver), "connected to " + lcu_.base_url());
  constexpr int kEvents = 600;
  for (int i = 0; i < kEvents; ++i) lcu_.push_text(event_frame("/lol-lobby/v2/lobby", i));
  // Nobody receives during this pause, so the events pile up. The numbers in the loop below would
  // then reveal one that was lost, repeated or out of order.
  std::this_thread::sleep_for(100ms);
  for (int i = 0; i < kEvents; ++i) ASSERT_EQ(next(receiver), "event /lol-lobby/v2/lobby " + std::to_string(i));
}

TEST_F(SupervisorTest, ADroppedReceiverEndsASenderWaitingOnAFullChannel) {
  auto [sender, receiver] = make_channel<LcuEvent>(kLcuEventCapacity);
  auto task = start(std::move(sender));
  ASSERT_EQ(next(receiver), "connected to " + lcu_.base_url());
  for (int i = 0; i < 600; ++i) lcu_.push_text(event_frame("/lol-lobby/v2/lobby", i));
  std::this_thread::sleep_for(100ms);
  // A zero wait only asks for the state. The task must still be running here, or the drop below
  // would prove nothing about waking a blocked sender.
  ASSERT_NE(task.wait_for(0s), std::future_status::ready) << "the session waits for room";

  { auto gone = std::move(receiver); }
  ASSERT_EQ(task.wait_for(kPatience), std::future_status::ready);
  // The receiver took the Connected event earlier, so the disconnection is still logged although
  // nobody is left to receive it.
  EXPECT_EQ(supervisor_lines(), (std::vector<std::string>{connected_line(), "League client disconnected"}));
}

TEST_F(SupervisorTest, NothingIsSaidWhenTheReceiverLeavesBeforeTheAnnouncement) {
  // Twenty 404s at a probe interval of 10 ms keep the supervisor probing for about 200 ms, which
  // leaves time to drop the receiver before the client counts as ready.
  for (int i = 0; i < 20; ++i) lcu_.answer_once("GET", std::string(kPhasePath), respond(404));
  auto [sender, receiver] = make_channel<LcuEvent>(kLcuEventCapacity);
  auto task = start(std::move(sender));
  // Waiting for a request makes sure the supervisor is past its start, so this is not the case of
  // a receiver that was gone from the beginning.
  ASSERT_TRUE(lcu_.wait_for_requests(1));
  { auto gone = std::move(receiver); }
  ASSERT_EQ(task.wait_for(kPatience), std::future_status::ready);
  EXPECT_EQ(supervisor_lines(), std::vector<std::string>{connected_line()})
      << "announced in the log, but no disconnection follows a Connected nobody took";
}

// How a peer that has sent its close frame ends the connection.
struct Farewell {
  const char* name;
  std::optional<std::chrono::milliseconds> tcp_close_after;  // none: never
};

// A League client that is ready at once and closes its event socket with a
// close frame as soon as it has accepted it, then ends TCP as told.
testing::RawScript closes_its_event_socket(Farewell farewell) {
  // The coroutine reads farewell through the lambda object, not from a copy in its own frame, so
  // the returned script must outlive every connection it serves.
  return [farewell](testing::RawConnection& connection) -> asio::awaitable<void> {
    const std::string head = co_await connection.read_until("\r\n\r\n");
    if (head.empty()) co_return;
    // The same script serves both kinds of connection: a request without an upgrade is taken as a
    // probe and told the client is ready, and the upgrade gets the close frame.
    if (!testing::is_websocket_upgrade(head)) {
      co_await connection.write(testing::http_answer(200, R"("Lobby")"));
      co_return;
    }
    // The reply needs the request head because a WebSocket accept value is computed from the key
    // the client sent.
    co_await connection.write(testing::websocket_accept(head));
    co_await connection.write(testing::websocket_close_frame(1000));
    if (!farewell.tcp_close_after) {
      co_await connection.drain();
      // An hour outlasts every wait in the test, so this side never ends TCP on its own.
      co_await connection.pause(1h);
      co_return;
    }
    co_await connection.pause(*farewell.tcp_close_after);
    connection.close();
  };
}

TEST_F(SupervisorTest, ACloseFrameEndsTheSessionHoweverThePeerThenEndsTheConnection) {
  // The last two cases outlast the 2500 ms allowed for "disconnected" below, so they pass only if
  // the supervisor gives up on the peer by itself.
  const Farewell farewells[] = {
      {"TCP closed at once", 0ms},
      {"TCP closed after 200 ms", 200ms},
      {"TCP closed after 3 s", 3s},
      {"TCP never closed", std::nullopt},
  };
  for (const bool tls : {false, true}) {
    for (const Farewell& farewell : farewells) {
      const std::string name = std::string(tls ? "TLS, " : "plain, ") + farewell.name;
      // Each of the eight combinations gets a new peer, and the client options below must carry
      // that peer's root certificate in place of the one from lcu_.
      testing::RawPeer peer(closes_its_event_socket(farewell), {.tls = tls});
      testing::ScopedVariable url("TARN_LCU_URL", peer.base_url());
      SupervisorConfig with_pause = config();
      with_pause.retry = 300ms;
      with_pause.client_options = ClientOptions{peer.root_pem(), 2s};
      // Without this, the lines of the previous combination would come first and be compared
      // below.
      logs_.clear();
      auto [sender, receiver] = make_channel<LcuEvent>(kLcuEventCapacity);
      auto task = asio::co_spawn(runtime_.executor(),
                                 run_supervisor(with_pause, std::move(sender), runtime_.blocking_executor()),
                                 asio::use_future);

      ASSERT_EQ(next(receiver), "connected to " + peer.base_url()) << name;
      // The closing handshake is given a second at most.
      EXPECT_EQ(describe(receive(receiver, 2500ms)), "disconnected") << name;
      EXPECT_EQ(describe(receive(receiver, with_pause.retry + 2s)), "connected to " + peer.base_url())
          << name << ": the next cycle follows the pause";
      const auto lines = supervisor_lines();
      ASSERT_GE(lines.size(), 2u) << name;
      const std::string connected =
          "connected to League client creds=Credentials { base_url: \"" + peer.base_url() +
          "\", token: \"<redacted>\", pid: None, locale: None, region: None }";
      // The reconnection may already have added lines of its own, so only the first two are
      // compared.
      EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 2),
                (std::vector<std::string>{connected, "League client disconnected"}))
          << name;

      { auto gone = std::move(receiver); }
      // The task has to end inside the iteration, because the peer and the URL variable go away
      // with it and later log lines would mix into the next combination.
      ASSERT_EQ(task.wait_for(kPatience), std::future_status::ready) << name;
    }
  }
}

}  // namespace
}  // namespace tarn::lcu
