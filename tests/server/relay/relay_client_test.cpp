// The relay client against a fake relay on loopback: registration with the
// NK proof, every failure's text and status, the challenge wait that pings
// push back, wss certificate checks, and a device that pairs and holds a
// session through the relay while the control connection drops and returns.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <gtest/gtest.h>

#include "server/device_server_rig.hpp"
#include "server/end_to_end_fixture.hpp"
#include "server/relay/relay_messages.hpp"
#include "support/async_run.hpp"
#include "support/fake_relay.hpp"
#include "support/log_capture.hpp"
#include "support/stand_in_core.hpp"
#include "support/test_certs.hpp"
#include "support/wire_device.hpp"

namespace tarn::testing {
namespace {

namespace asio = boost::asio;
using server::RelayStatus;
using namespace std::chrono_literals;

constexpr const char* kRelayLog = "tarn_server::relay";

// Waits short enough for tests: retries after 20 ms, the challenge within 300 ms.
server::RelayOptions short_waits() {
  server::RelayOptions options;
  options.timings.backoff = {20ms, 20ms, 20ms, 20ms, 20ms, 20ms};
  // A relay that stays silent is given up after 300 ms, which keeps the failure cases quick.
  options.timings.challenge_wait = 300ms;
  options.timings.connect_limit = 2s;
  return options;
}

// The relay settings go in through the config callback, and the session timings stay at their
// defaults. Tests that need other waits start from short_waits and change a single field.
std::unique_ptr<DeviceServerRig> desktop_with_relay(StandInCore& core, const std::string& relay_url,
                                                    server::RelayOptions options = short_waits()) {
  return std::make_unique<DeviceServerRig>(core.link(), server::SessionTimings{}, [&](server::ServerConfig& config) {
    config.relay_url = relay_url;
    config.relay = options;
  });
}

// The first status that satisfies `done`, or nothing within `limit`.
std::optional<RelayStatus> await_status(const server::RunningServer& server,
                                        const std::function<bool(const RelayStatus&)>& done,
                                        std::chrono::milliseconds limit = 5s) {
  WatchReceiver<RelayStatus> status = server.relay_status();
  std::optional<RelayStatus> found;
  // A private loop, run on the test's own thread, so the caller simply blocks until there is an
  // answer or the time is up.
  asio::io_context io;
  asio::cancellation_signal cancel;
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        for (;;) {
          // Reads the current value before waiting, so a status that already fits is found at
          // once. Marking it as seen makes changed() wait for a newer one.
          const auto value = status.borrow_and_update();
          if (done(*value)) {
            found = *value;
            co_return;
          }
          const bool changed = co_await status.changed();
          // False means no further status will come, so the wait ends with nothing found.
          if (!changed) co_return;
        }
      },
      asio::bind_cancellation_slot(cancel.slot(), asio::detached));
  // Returns as soon as the coroutine is done, because the loop then has no work left; the full
  // limit passes only when no status fits.
  io.run_for(limit);
  if (!found) {
    // Takes the wait back out of the watch before the loop goes.
    cancel.emit(asio::cancellation_type::terminal);
    // The loop may have stopped by itself, and a stopped io_context won't run again without a
    // restart. The second run lets the cancelled coroutine finish while status and found, which it
    // holds by reference, still exist.
    io.restart();
    io.run();
  }
  return found;
}

bool registered(const RelayStatus& status) { return status.connected; }

// Each test gets its own log, core and desktop. Waiting sessions are released before the desktop
// is destroyed, so the order in TearDown matters.
class RelayClientTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // Sessions waiting on the view let go of it before the server goes.
    core.stop_publishing();
    desktop.reset();
  }

  LogCapture log;
  StandInCore core;
  // Declared last, so it is also destroyed before the core it is linked to.
  std::unique_ptr<DeviceServerRig> desktop;
};

TEST_F(RelayClientTest, StaysOffWithoutARelayUrl) {
  desktop = std::make_unique<DeviceServerRig>(core.link());
  // The first value is the last error and the third tells whether the desktop is registered. The
  // second is false here and true in the tests that set a relay URL, even after a failure.
  EXPECT_EQ(*desktop->server().relay_status().borrow(), (RelayStatus{std::nullopt, false, false}));
  EXPECT_EQ(server::ServerConfig::defaults().relay_url, std::nullopt);
}

// Registers with its key, serves a pairing and a session through the relay,
// and keeps the session while the control connection drops and comes back.
TEST_F(RelayClientTest, DevicePairsAndHoldsASessionThroughTheRelay) {
  FakeRelay relay;
  desktop = desktop_with_relay(core, relay.url());
  const auto status = await_status(desktop->server(), registered);
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, (RelayStatus{std::nullopt, true, true}));
  // With a wait of 0 ms the line must already be there, so the registration has to be logged
  // before its status is published.
  EXPECT_TRUE(log.wait_for_line("INFO tarn_server::relay: registered with the relay at " + relay.url(), 0ms));
  EXPECT_EQ(relay.seen().hellos, std::vector<std::string>{server::relay_hello(desktop->desktop_key())});
  EXPECT_EQ(relay.seen().answers, std::vector<bool>{true});

  // Neither an open for an unknown purpose nor a second registration ends the loop.
  relay.send_control(R"({"open":{"token":"x","purpose":"teleport"}})");
  // Only the first of these two leaves a log line to wait for. That both were survived shows in
  // the count at the end: two control connections, the first one and the one after the drop.
  relay.send_control(kRegistered);
  EXPECT_TRUE(log.wait_for_line(
      "DEBUG tarn_server::relay: ignoring a relay message: unknown variant `teleport`, expected one of `session`, `pair`",
      5s));

  const std::string code = desktop->open_code();
  run_coroutine(
      [&](asio::io_context&) -> asio::awaitable<void> {
        const PairOutcome paired = co_await pair_device(relay.device_port(), code, "Pixel 8");
        EXPECT_EQ(paired.failure, "");
        EXPECT_EQ(paired.ending, "close 1000 paired");
        EXPECT_EQ(paired.desktop_key, desktop->desktop_key());
        const auto devices = desktop->server().list_devices();
        // The ASSERT macros use a plain return, which a coroutine doesn't allow, so require stops
        // the test here.
        require(devices.size() == 1, "the device is stored");
        EXPECT_EQ(devices[0].name, "Pixel 8");
        EXPECT_TRUE(log.wait_for_line("DEBUG tarn_server::relay: relayed device connected purpose=Pair", 0ms));

        // The session uses the keys that the pairing produced, so it also proves that the desktop
        // kept the device it had just paired.
        SessionOpening opening = co_await open_session(relay.device_port(), paired.device_key, *paired.desktop_key);
        WireSession& session = opened(opening);
        // The greeting has to be read before anything changes, so that what follows can be told
        // apart from the first snapshot.
        DeviceView view = co_await read_greeting(session);
        EXPECT_TRUE(log.wait_for_line("DEBUG tarn_server::relay: relayed device connected purpose=Session", 0ms));

        relay.drop_control();
        const auto dropped = await_status(desktop->server(), [](const RelayStatus& s) { return !s.connected; });
        require(dropped.has_value(), "the desktop saw the control connection drop");
        // A relay that closes the control socket after registration isn't treated as a failure:
        // the status has no error text and the log line is INFO, unlike the WARN of the failure
        // cases.
        EXPECT_EQ(dropped->last_error, std::nullopt);
        EXPECT_TRUE(log.wait_for_line(
            "INFO tarn_server::relay: relay connection ended: the relay closed the control socket", 0ms));

        // The session carries on: a change of the view arrives, a command round-trips.
        core::State changed;
        changed.phase = core::Phase::Lobby;
        core.publish(changed);
        // Returns the slices that arrived until the phase was Lobby. Exactly one is expected,
        // which shows that the session went on with diffs and wasn't greeted anew.
        const std::vector<std::string> slices =
            co_await follow_until(session, view, [](DeviceView& v) { return v.values["phase"] == "Lobby"; });
        EXPECT_EQ(slices, std::vector<std::string>{"phase"});
        json::Value leave = json::Value::object();
        leave["cmd"] = "leave_lobby";
        const bool sent = co_await session.command(7, std::move(leave));
        require(sent, "the command went out");
        // The test plays the core: it takes the request and answers it, and the device gets its
        // result only after that. An empty CommandResult means success, and the id 7 comes back
        // with it.
        core::CommandRequest request = co_await core.next_request();
        request.reply.send(core::CommandResult());
        const SessionEvent result = co_await session.next_message();
        EXPECT_EQ(result.to_string(), R"({"id":7,"result":{"Ok":null},"type":"result"})");

        // Awaited while the session is still open, so the session is shown to outlast the drop and
        // the new registration.
        const auto back = await_status(desktop->server(), registered);
        EXPECT_TRUE(back.has_value()) << "the desktop registered again";
        co_await session.socket().close();
      },
      20s);
  EXPECT_EQ(relay.seen().control_connections, 2);
  EXPECT_EQ(relay.seen().answers, (std::vector<bool>{true, true}));
  EXPECT_EQ(relay.seen().frames_after_answer, 0) << "the desktop sends nothing after its answer";
}

TEST_F(RelayClientTest, TheSessionUrlCarriesTheTokenEncoded) {
  FakeRelay relay;
  desktop = desktop_with_relay(core, relay.url());
  // The open may only be sent once the desktop is registered; before that it would end the
  // attempt, as the failure cases show.
  ASSERT_TRUE(await_status(desktop->server(), registered));
  relay.send_control(R"({"open":{"token":"a/b?c#d e","purpose":"session"}})");
  // The token must stay a single path segment: "/" becomes %2F, "?" %3F, "#" %23 and the space
  // %20. Left as they are, the first would split the path and the next two would start a query and
  // a fragment.
  const std::string target = "/relay/v1/session/a%2Fb%3Fc%23d%20e";
  EXPECT_TRUE(relay.wait_until([&](const RelaySeen& seen) {
    return seen.session_targets == std::vector<std::string>{target};
  }));
  // The fake knows no such device and declines; the control connection stays.
  EXPECT_TRUE(log.wait_for_line(
      "WARN tarn_server::relay: opening a relayed session: The WebSocket handshake was declined by the remote peer", 5s));
  // A failed session costs only that session; the count of 1 rules out a reconnect that a look at
  // connected alone would miss.
  EXPECT_EQ(relay.seen().control_connections, 1);
  EXPECT_TRUE(desktop->server().relay_status().borrow()->connected);
}

TEST_F(RelayClientTest, EachFailureEndsTheAttemptWithItsText) {
  struct Case {
    std::string name;
    RelayScript script;
    std::string text;
  };
  // The script decides how far the attempt gets, and the wording follows from that: the same error
  // message is "refused us" before the registration and "hung up" after it. An open that comes too
  // early counts as a missing confirmation.
  const std::vector<Case> cases = {
      {"no challenge", {}, "the relay sent no challenge"},
      {"a text frame instead", {RelayStep::send_text(R"({"challenge":"x"})")}, "the relay sent no challenge"},
      {"dropped before the challenge", {RelayStep::drop()}, "the relay sent no challenge"},
      {"error before registration",
       {RelayStep::challenge(), RelayStep::send_text(R"({"error":{"reason":"unknown desktop"}})")},
       "the relay refused us: unknown desktop"},
      {"open before registered",
       {RelayStep::challenge(), RelayStep::send_text(R"({"open":{"token":"t","purpose":"pair"}})")},
       "the relay didn't confirm the registration"},
      {"dropped before registration", {RelayStep::challenge(), RelayStep::drop()},
       "the relay didn't confirm the registration"},
      {"error after registration",
       {RelayStep::challenge(), RelayStep::send_text(kRegistered),
        RelayStep::send_text(R"({"error":{"reason":"going away"}})")},
       "the relay hung up: going away"},
      {"control characters in the reason",
       {RelayStep::challenge(), RelayStep::send_text(R"({"error":{"reason":"no\nWARN forged\u001b[0m"}})")},
       "the relay refused us: no\\nWARN forged\\u{1b}[0m"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The first three cases share one text, so a line left over from an earlier case would satisfy
    // the check.
    log.clear();
    FakeRelay relay({.tls = std::nullopt, .scripts = {c.script}});
    desktop = desktop_with_relay(core, relay.url());
    const auto status = await_status(desktop->server(), [](const RelayStatus& s) { return s.last_error.has_value(); });
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, (RelayStatus{c.text, true, false}));
    EXPECT_TRUE(log.wait_for_line("WARN tarn_server::relay: relay: " + c.text, 0ms));
    // Every failure is retried.
    EXPECT_TRUE(relay.wait_until([](const RelaySeen& seen) { return seen.control_connections >= 2; }));
    // Stops the desktop while its relay still exists, since the relay goes at the end of each
    // round.
    desktop.reset();
  }
}

TEST_F(RelayClientTest, PingsBeforeTheChallengeStartItsWaitAgain) {
  server::RelayOptions options = short_waits();
  // Each gap between pings is 1 s, below this limit, but the challenge comes after 2 s, above it.
  // The attempt can succeed only if a ping starts the wait again.
  options.timings.challenge_wait = 1500ms;
  // Two seconds in all before the challenge, never more than one without a ping.
  const RelayScript pinging = {RelayStep::ping(),      RelayStep::wait(1s),  RelayStep::ping(),
                               RelayStep::wait(1s),    RelayStep::ping(),    RelayStep::challenge(),
                               RelayStep::send_text(kRegistered)};
  FakeRelay relay({.tls = std::nullopt, .scripts = {pinging}});
  desktop = desktop_with_relay(core, relay.url(), options);
  // Stops at either outcome, so a failure is reported at once and doesn't use up the 10 seconds.
  const auto status = await_status(desktop->server(), [](const RelayStatus& s) { return s.connected || s.last_error; },
                                   10s);
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, (RelayStatus{std::nullopt, true, true}));
  // Assigning alone would build the second desktop before destroying the first, so the first is
  // ended here.
  desktop.reset();

  // The same two seconds without pings outlast the wait.
  const RelayScript silent = {RelayStep::wait(2s), RelayStep::challenge(), RelayStep::send_text(kRegistered)};
  FakeRelay quiet({.tls = std::nullopt, .scripts = {silent}});
  desktop = desktop_with_relay(core, quiet.url(), options);
  const auto refused = await_status(desktop->server(), [](const RelayStatus& s) { return s.connected || s.last_error; },
                                    10s);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->last_error, "the relay sent no challenge");
}

TEST_F(RelayClientTest, UnreachableRelaysAreGivenUpWithTheirReason) {
  asio::io_context io;
  // Accepts connections and never answers an upgrade.
  asio::ip::tcp::acceptor silent(io, {asio::ip::address_v4::loopback(), 0});
  const auto silent_port = silent.local_endpoint().port();
  // Binding to port 0 picks a free port. The number is read before the socket is closed, and a
  // connection to it is then refused.
  asio::ip::tcp::acceptor closed(io, {asio::ip::address_v4::loopback(), 0});
  const auto closed_port = closed.local_endpoint().port();
  closed.close();

  server::RelayOptions options = short_waits();
  options.timings.connect_limit = 300ms;
  struct Case {
    std::string url;
    std::string text;
  };
  const std::string silent_base = "ws://127.0.0.1:" + std::to_string(silent_port);
  const std::string closed_base = "ws://127.0.0.1:" + std::to_string(closed_port);
  // An http URL is reported as ws with the control path added. The first URL ends in a slash and
  // the second doesn't, yet both give a single slash before "relay". An unknown scheme is left as
  // written and fails with its own text.
  const std::vector<Case> cases = {
      {"http://127.0.0.1:" + std::to_string(silent_port) + "/",
       "couldn't reach " + silent_base + "/relay/v1/desktop: The socket was closed due to a timeout"},
      {"http://127.0.0.1:" + std::to_string(closed_port),
       "couldn't reach " + closed_base + "/relay/v1/desktop: Connection refused"},
      {"ftp://relay.example", "couldn't reach ftp://relay.example/relay/v1/desktop: unsupported URL scheme: ftp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    desktop = desktop_with_relay(core, c.url, options);
    const auto status = await_status(desktop->server(), [](const RelayStatus& s) { return s.last_error.has_value(); });
    ASSERT_TRUE(status);
    EXPECT_EQ(status->last_error, c.text);
    desktop.reset();
  }
}

// Two certificates match the host and register, one by address and one by name. The other two each
// break one thing, the address or the issuer, so the refusal text shows which check failed.
TEST_F(RelayClientTest, WssChecksTheRelaysCertificateAndHost) {
  const TestAuthority authority;
  struct Case {
    ServerCertificate certificate;
    std::string host;
    std::optional<std::string> refusal;  // nothing: registers
    // What the relay sees as the TLS server name. That extension carries only DNS names, so it is
    // empty when the host is an IP address.
    std::string server_name;
  };
  const std::vector<Case> cases = {
      {ServerCertificate::IpAlternativeName, "127.0.0.1", std::nullopt, ""},
      {ServerCertificate::DnsLocalhost, "localhost", std::nullopt, "localhost"},
      {ServerCertificate::OtherIpAlternativeName, "127.0.0.1", "certificate verify failed: IP address mismatch", ""},
      {ServerCertificate::ForeignRoot, "127.0.0.1",
       "certificate verify failed: unable to get local issuer certificate", ""},
  };
  server::RelayOptions options = short_waits();
  // Makes the test authority a trusted root; without it the two good certificates would be refused
  // as well.
  options.trusted_root_pem = authority.root_pem();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host + " " + std::to_string(static_cast<int>(c.certificate)));
    // The foreign certificate gets the correct address, so its issuer is the only thing left to
    // object to.
    const CertificateNames names = c.certificate == ServerCertificate::ForeignRoot
                                       ? names_of(ServerCertificate::IpAlternativeName)
                                       : names_of(c.certificate);
    const PemIdentity identity = c.certificate == ServerCertificate::ForeignRoot
                                     ? TestAuthority("Foreign Test Root").issue(names)
                                     : authority.issue(names);
    FakeRelay relay({.tls = identity, .scripts = {registering_script()}});
    const std::string url = "https://" + c.host + ":" + std::to_string(relay.port());
    desktop = desktop_with_relay(core, url, options);
    const auto status =
        await_status(desktop->server(), [](const RelayStatus& s) { return s.connected || s.last_error.has_value(); });
    ASSERT_TRUE(status);
    if (c.refusal) {
      const std::string control = "wss://" + c.host + ":" + std::to_string(relay.port()) + "/relay/v1/desktop";
      EXPECT_EQ(status->last_error, "couldn't reach " + control + ": " + *c.refusal);
      // The refusal comes during the TLS handshake, so the desktop's hello must not have reached
      // the relay.
      EXPECT_TRUE(relay.seen().hellos.empty());
    } else {
      EXPECT_TRUE(status->connected);
      EXPECT_EQ(relay.seen().answers, std::vector<bool>{true});
      // Asserted because front() on an empty list is undefined.
      ASSERT_FALSE(relay.seen().server_names.empty());
      EXPECT_EQ(relay.seen().server_names.front(), c.server_name);
    }
    desktop.reset();
  }
}

}  // namespace
}  // namespace tarn::testing
