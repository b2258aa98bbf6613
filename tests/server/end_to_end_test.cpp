// The device server end to end: the real server on loopback, a device on the
// wire at the far end, and behind the server either the real core on the fake
// League client or a stand-in core that the test drives. The in-memory
// session and pairing suites cover each refusal in detail; these cases show
// that the same outcomes reach a device through real sockets.
#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

#include "server/end_to_end_fixture.hpp"
#include "support/async_run.hpp"
#include "support/league_fixtures.hpp"
#include "support/stand_in_core.hpp"
#include "support/test_device.hpp"
#include "support/wire_device.hpp"

namespace tarn::testing {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;

// Pairs a device for real, opens its session and reads the greeting; then
// the League client changes and a command goes through to it.
TEST_F(EngineEndToEnd, PairedDeviceFollowsTheClientAndDrivesIt) {
  // Read once, after pairing has ended, so it shows the final state and none of the steps before
  // it.
  auto status = rig().server().subscribe_pairing();
  const std::string code = rig().open_code();

  run_coroutine(
      [&](asio::io_context&) -> asio::awaitable<void> {
        const PairOutcome paired = co_await pair_device(rig().port(), code, "Pixel 8");
        EXPECT_EQ(paired.failure, "");
        EXPECT_EQ(paired.desktop_hello, expected_desktop_hello());
        const auto devices = rig().server().list_devices();
        // Has to stop the case rather than just record a failure, because devices[0] is read next.
        require(devices.size() == 1, "one device stored");
        EXPECT_EQ(devices[0].name, "Pixel 8");
        EXPECT_EQ(paired.device_id(), devices[0].id);
        EXPECT_EQ(paired.ending, "close 1000 paired");
        EXPECT_EQ(paired.desktop_key, rig().desktop_key());
        const auto* outcome = std::get_if<server::pairing::Paired>(&*status.borrow_and_update());
        require(outcome != nullptr, "the desktop sees the device paired");
        EXPECT_EQ(outcome->device.id, devices[0].id);

        // Uses the keys that pairing produced, so the session opens only if the server stored this
        // very device.
        SessionOpening opening = co_await open_session(rig().port(), paired.device_key, *paired.desktop_key);
        WireSession& session = opened(opening);
        DeviceView view = co_await read_greeting(session);
        EXPECT_EQ(view.values["phase"], "Lobby");
        require(view.values["lobby"].is_object(), "the greeting shows the lobby");
        EXPECT_EQ(view.values["lobby"]["members"].size(), 5u);
        EXPECT_EQ(rig().server().live_session_count(), 1u);

        // A member leaves: the lobby slice changes, and every state message
        // the device gets carries a slice whose value it did not hold.
        engine().league().update("/lol-lobby/v2/lobby", league::flex_lobby(4));
        // The greeting showed five members, so this is false at first and follow_until has to read
        // at least one message.
        auto four_members = [](DeviceView& v) { return v.values["lobby"]["members"].size() == 4; };
        const std::vector<std::string> changed = co_await follow_until(session, view, four_members);
        // Exactly one message, for the lobby: a second update or another slice would lengthen the
        // list.
        EXPECT_EQ(changed, std::vector<std::string>{"lobby"});

        // Forgets the requests made so far, so that the DELETE looked for below can only come from
        // this command.
        engine().lcu().clear_requests();
        json::Value leave = json::Value::object();
        leave["cmd"] = "leave_lobby";
        const bool sent = co_await session.command(7, std::move(leave));
        require(sent, "the command went out");
        const SessionEvent result = co_await session.next_message();
        // The next message has to be the result itself; its id 7 ties it to the command sent
        // above.
        EXPECT_EQ(result.to_string(), R"({"id":7,"result":{"Ok":null},"type":"result"})");
        EXPECT_TRUE(requested(engine().lcu(), "DELETE /lol-lobby/v2/lobby"));
        co_await session.socket().close();
      },
      20s);
}

TEST_F(StandInEndToEnd, AWrongCodeFailsAtTheThirdHandshakeMessageAndBurnsTheCode) {
  auto status = rig().server().subscribe_pairing();
  const std::string code = rig().open_code();
  std::string wrong = code;
  // Moves the last digit on by one and wraps at ten: 4 becomes 5, 9 becomes 0. The code keeps its
  // length and stays numeric but always differs from the real one.
  wrong.back() = static_cast<char>('0' + (wrong.back() - '0' + 1) % 10);

  run_coroutine(
      [&](asio::io_context&) -> asio::awaitable<void> {
        const PairOutcome failed = co_await pair_device(rig().port(), wrong, "Pixel 8");
        // A wrong code is not noticed at once. The server still answers the SPAKE step and sends
        // its hello; the refusal shows in the missing ack and the close.
        EXPECT_TRUE(failed.spake_answered);
        EXPECT_EQ(failed.desktop_hello, expected_desktop_hello()) << "XX message 2 reads under any code";
        EXPECT_FALSE(failed.ack);
        EXPECT_EQ(failed.ending, "close 1008 wrong code");
        EXPECT_EQ(failed.failure, "");
        EXPECT_TRUE(rig().server().list_devices().empty());
        EXPECT_EQ(*status.borrow_and_update(), server::PairingState{server::pairing::Failed{"wrong code"}});

        // The right code now fails too, and earlier: the first attempt used it up, so the server
        // closes without a SPAKE answer.
        const PairOutcome retried = co_await pair_device(rig().port(), code, "Pixel 8");
        EXPECT_FALSE(retried.spake_answered);
        EXPECT_EQ(retried.ending, "close 1008 no pairing code is showing on the desktop");
        EXPECT_TRUE(rig().server().list_devices().empty());
      },
      10s);
}

TEST_F(StandInEndToEnd, AnUnknownKeyIsTurnedAwayBeforeMessage2) {
  run_coroutine(
      [&](asio::io_context&) -> asio::awaitable<void> {
        // The key pair is fresh and was never added to the store, while the desktop key is the
        // real one, so only the device's identity can be the reason for the refusal.
        const SessionOpening opening = co_await open_session(rig().port(), new_device_key(), rig().desktop_key());
        EXPECT_FALSE(opening.message2);
        EXPECT_FALSE(opening.session);
        EXPECT_EQ(opening.ending, "close 4001 not paired");
      },
      10s);
  // The refused attempt must not leave a device behind.
  EXPECT_TRUE(rig().server().list_devices().empty());
}

// What a device may not send once its session is open, and the close each
// brings; the session leaves the registry on every one of these ways out.
TEST_F(StandInEndToEnd, BadFramesEndTheSessionWithTheirClose) {
  struct Case {
    std::string name;
    std::function<asio::awaitable<bool>(WireSession&)> send;
    std::string ending;
  };
  // The second and third cases carry a valid command, so only the form of the frame can be at
  // fault. Each lambda just returns the session's awaitable; nothing is sent until the loop below
  // awaits it.
  const std::vector<Case> cases = {
      {"a text frame", [](WireSession& s) { return s.send_text(R"({"type":"command"})"); },
       "close 1002 protocol error"},
      {"a corrupted frame", [](WireSession& s) { return s.send_corrupted_frame(kLeaveLobby); },
       "close 1008 decryption failed"},
      {"a chunk flag of 2", [](WireSession& s) { return s.send_chunk(2, kLeaveLobby); },
       "close 1008 decryption failed"},
      {"a message without a usable id", [](WireSession& s) { return s.send_message(R"({"id":-1})"); },
       "close 1002 protocol error"},
  };
  // One device serves all the cases: a bad frame ends the session but not the pairing, so the same
  // key opens the next one.
  const StoredDevice phone = rig().add_device("Pixel 8");
  for (const Case& c : cases) {
    // Names the case in any failure reported from this pass of the loop.
    SCOPED_TRACE(c.name);
    run_coroutine(
        [&](asio::io_context&) -> asio::awaitable<void> {
          SessionOpening opening = co_await open_session(rig().port(), phone.key, rig().desktop_key());
          WireSession& session = opened(opening);
          // The greeting has to be read off first, or next_message() below would return the hello
          // instead of the close.
          co_await read_greeting(session);
          const bool sent = co_await c.send(session);
          require(sent, "the frame went out");
          const SessionEvent end = co_await session.next_message();
          EXPECT_EQ(end.to_string(), c.ending);
          // The registry must have let the session go by the time the device has read the close.
          EXPECT_EQ(rig().server().live_session_count(), 0u);
        },
        10s);
  }
}

TEST_F(StandInEndToEnd, RevokingClosesTheSessionAndTheCountDropsAtOnce) {
  const StoredDevice phone = rig().add_device("Pixel 8");
  run_coroutine(
      [&](asio::io_context&) -> asio::awaitable<void> {
        SessionOpening opening = co_await open_session(rig().port(), phone.key, rig().desktop_key());
        WireSession& session = opened(opening);
        co_await read_greeting(session);
        EXPECT_EQ(rig().server().live_session_count(), 1u);

        const auto revoked = rig().server().revoke_device(phone.device.id);
        // Two conditions: the call returned no error, and the value it returned is true.
        require(revoked && *revoked, "the device was revoked");
        // Nothing is awaited between the revocation and this check, so the count has to drop
        // within revoke_device() itself and not when the device reads its close.
        EXPECT_EQ(rig().server().live_session_count(), 0u) << "before the session has closed";
        const SessionEvent end = co_await session.next_message();
        EXPECT_EQ(end.to_string(), "close 4002 device revoked");

        // The same key pair now gets the close that an unknown key gets.
        const SessionOpening again = co_await open_session(rig().port(), phone.key, rig().desktop_key());
        EXPECT_EQ(again.ending, "close 4001 not paired");
      },
      10s);
}

TEST_F(StandInEndToEnd, TheCoreEndingClosesEverySession) {
  const StoredDevice phone = rig().add_device("Pixel 8");
  const StoredDevice tablet = rig().add_device("Tablet");
  run_coroutine(
      [&](asio::io_context&) -> asio::awaitable<void> {
        // Two devices with keys of their own, so the close has to reach separate sessions and not
        // just the latest one.
        SessionOpening first = co_await open_session(rig().port(), phone.key, rig().desktop_key());
        SessionOpening second = co_await open_session(rig().port(), tablet.key, rig().desktop_key());
        // Both greetings are read before the core stops, which leaves the close as the next
        // message on each session.
        co_await read_greeting(opened(first));
        co_await read_greeting(opened(second));
        EXPECT_EQ(rig().server().live_session_count(), 2u);

        core().stop_publishing();
        const SessionEvent first_end = co_await opened(first).next_message();
        const SessionEvent second_end = co_await opened(second).next_message();
        EXPECT_EQ(first_end.to_string(), "close 1001 Tarn is shutting down");
        EXPECT_EQ(second_end.to_string(), "close 1001 Tarn is shutting down");
        // Checked only after both closes were read, when neither session may still be counted.
        EXPECT_EQ(rig().server().live_session_count(), 0u);
      },
      10s);
}

}  // namespace
}  // namespace tarn::testing
