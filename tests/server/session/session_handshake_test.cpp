// The start of a device session: what a device that does not complete the IK
// handshake, or is not paired, is told, and that none of them gets as far as
// the live-session registry.
#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <gtest/gtest.h>

#include "server/session/session_rig.hpp"
#include "support/async_run.hpp"
#include "support/test_device.hpp"

namespace tarn::server {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using testing::Lines;
using testing::SessionRig;

std::string file_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool starts_with(const std::string& text, std::string_view prefix) { return text.rfind(prefix, 0) == 0; }

// What a device does in place of sending IK message 1.
struct NoHandshake {
  const char* name;
  std::chrono::milliseconds frame_wait;
  std::function<asio::awaitable<void>(SessionRig&)> device;
};

asio::awaitable<void> stay_silent(SessionRig&) { co_return; }

// Pings until the session lets go of the socket.
asio::awaitable<void> keep_pinging(SessionRig& rig) {
  for (;;) {
    const bool pushed = co_await rig.push(InboundFrame::alive());
    if (!pushed) co_return;
    co_await testing::sleep_for(10ms);
  }
}

asio::awaitable<void> only_ping(SessionRig& rig) {
  asio::co_spawn(rig.io, keep_pinging(rig), asio::detached);
  co_return;
}

asio::awaitable<void> send_text(SessionRig& rig) { co_await rig.push(InboundFrame::text()); }

asio::awaitable<void> hang_up(SessionRig& rig) {
  rig.drop_inbound();
  co_return;
}

TEST(DeviceSessionHandshake, NoBinaryFrameInTimeIsAHandshakeTimeout) {
  // The text frame and the closed connection end the wait at once: their
  // frame wait is far longer than the test may take.
  const NoHandshake cases[] = {
      {"silence", 100ms, stay_silent},
      {"pings only", 100ms, only_ping},
      {"a text frame first", 60s, send_text},
      {"the connection closed", 60s, hang_up},
  };
  for (const NoHandshake& c : cases) {
    SCOPED_TRACE(c.name);
    SessionTimings timings = testing::quiet_timings();
    timings.frame_wait = c.frame_wait;
    SessionRig rig(timings);
    // Taken before the session starts, and with it the wait it times.
    const auto started = std::chrono::steady_clock::now();
    rig.run(
        [&]() -> asio::awaitable<void> {
          co_await c.device(rig);
          const Lines seen = co_await rig.next_lines(2);
          EXPECT_EQ(seen, (Lines{"close 1008 handshake timed out", "end"}));
          if (c.frame_wait < 1s) {
            EXPECT_GE(std::chrono::steady_clock::now() - started, c.frame_wait);
          }
          EXPECT_EQ(rig.tarn->sessions.live_session_count(), 0u);
        },
        5s);
    EXPECT_TRUE(testing::session_log(rig).empty());
  }
}

struct RefusedMessage {
  const char* name;
  std::function<crypto::Bytes(const SessionRig&)> message1;
};

TEST(DeviceSessionHandshake, AnUnacceptableFirstMessageIsRefusedWith4003) {
  const RefusedMessage cases[] = {
      {"bytes that are no handshake", [](const SessionRig&) { return crypto::Bytes{1, 2, 3, 4, 5, 6, 7, 8}; }},
      {"an empty frame", [](const SessionRig&) { return crypto::Bytes{}; }},
      {"message 1 made for another desktop",
       [](const SessionRig& rig) {
         const crypto::KeyPair other_desktop = testing::new_device_key();
         return testing::DeviceSession(rig.device_key, other_desktop.public_key).message1();
       }},
      {"message 1 cut short",
       [](const SessionRig& rig) {
         crypto::Bytes message = testing::DeviceSession(rig.device_key, rig.tarn->devices->keypair().public_key).message1();
         message.resize(message.size() - 1);
         return message;
       }},
  };
  for (const RefusedMessage& c : cases) {
    SCOPED_TRACE(c.name);
    SessionRig rig;
    rig.run([&]() -> asio::awaitable<void> {
      co_await rig.push(InboundFrame::binary(c.message1(rig)));
      const Lines seen = co_await rig.next_lines(2);
      EXPECT_EQ(seen, (Lines{"close 4003 handshake failed", "end"}));
    });
    const auto log = testing::session_log(rig);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_TRUE(starts_with(log[0], "session handshake failed: ")) << log[0];
    EXPECT_TRUE(starts_with(rig.logs.lines().back(), "DEBUG ")) << rig.logs.lines().back();
  }
}

TEST(DeviceSessionHandshake, AnUnpairedKeyIsToldSoWithoutMessage2) {
  SessionRig rig;
  const std::string store_before = file_text(rig.tarn.devices_file());
  rig.run([&]() -> asio::awaitable<void> {
    const crypto::KeyPair stranger = testing::new_device_key();
    testing::DeviceSession device(stranger, rig.tarn->devices->keypair().public_key);
    co_await rig.push(InboundFrame::binary(device.message1()));
    // The close is the first thing queued: no handshake answer before it.
    const Lines seen = co_await rig.next_lines(2);
    EXPECT_EQ(seen, (Lines{"close 4001 not paired", "end"}));
  });
  EXPECT_EQ(testing::session_log(rig), Lines{"rejected a session from an unpaired device"});
  EXPECT_EQ(file_text(rig.tarn.devices_file()), store_before);
  EXPECT_EQ(rig.tarn->sessions.live_session_count(), 0u);
}

// Whoever captured a paired device's first message can play it back: each
// copy carries the ephemeral key of a session already opened.
TEST(DeviceSessionHandshake, AReplayedFirstMessageIsRefusedWith4003) {
  SessionRig rig;
  const crypto::PublicKey desktop_key = rig.tarn->devices->keypair().public_key;
  const testing::DeviceSession captured(rig.device_key, desktop_key);
  const auto opens_with = [&rig](const crypto::Bytes& message1) {
    return [&rig, message1]() -> asio::awaitable<void> {
      co_await rig.push(InboundFrame::binary(message1));
      const auto answer = co_await rig.next_outbound();
      EXPECT_TRUE(answer && answer->kind == OutboundFrame::Kind::Binary) << "IK message 2";
    };
  };
  rig.run(opens_with(captured.message1()));
  const std::string store_after_first = file_text(rig.tarn.devices_file());

  // The rig runs one session at a time on its event loop.
  const auto next_session = [&rig] {
    rig.session_ended = false;
    rig.io.restart();
  };
  for (int replay = 0; replay < 3; ++replay) {
    next_session();
    rig.run([&]() -> asio::awaitable<void> {
      co_await rig.push(InboundFrame::binary(captured.message1()));
      const Lines seen = co_await rig.next_lines(2);
      EXPECT_EQ(seen, (Lines{"close 4003 handshake failed", "end"}));
    });
  }
  EXPECT_EQ(file_text(rig.tarn.devices_file()), store_after_first) << "a replay is no visit";

  // The device itself opens its next session with a new ephemeral key.
  next_session();
  rig.run(opens_with(testing::DeviceSession(rig.device_key, desktop_key).message1()));

  const Lines log = testing::session_log(rig);
  EXPECT_EQ(std::count(log.begin(), log.end(), "session handshake failed: replayed first message"), 3);
  EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& line) { return line.ends_with(") connected"); }),
            2);
}

TEST(DeviceSessionHandshake, AnAnswerThatCannotBeQueuedEndsTheSessionSilently) {
  SessionRig rig;
  rig.run([&]() -> asio::awaitable<void> {
    rig.drop_outbound();
    testing::DeviceSession device(rig.device_key, rig.tarn->devices->keypair().public_key);
    co_await rig.push(InboundFrame::binary(device.message1()));
    co_await rig.wait_until_ended();
  });
  EXPECT_TRUE(testing::session_log(rig).empty());
  EXPECT_EQ(rig.tarn->sessions.live_session_count(), 0u);
  EXPECT_FALSE(rig.tarn->devices->find_by_key(rig.device_key.public_key)->last_seen.has_value());
}

}  // namespace
}  // namespace tarn::server
