// The direct socket over real loopback connections: a Beast server thread runs
// the pump, the test plays the session, and a WebSocket client plays the device.
#include "server/http/direct_socket.hpp"

#include <atomic>
#include <future>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <boost/beast/websocket/error.hpp>
#include <gtest/gtest.h>

#include "server/http/direct_socket_host.hpp"
#include "support/log_capture.hpp"
#include "support/ws_client.hpp"

namespace tarn::server {
namespace {

using namespace std::chrono_literals;
using testing::DirectSocketHost;
using testing::Taken;
using testing::WsItem;

// 128 KiB, the largest message the tests expect to get through. A message of exactly this size
// arrives whole and one byte more ends the connection, so the cases below are built around this
// number.
constexpr std::size_t kMaxMessage = 131072;
// Bounds the waits that should succeed, so a passing test needn't spend it. Checks that nothing
// comes use short waits of 200ms, since those run to their end in a passing test.
constexpr auto kPatience = 5s;

// Copies the text as raw bytes. A literal passed here ends at its first NUL, so no zero byte can
// be part of such a test message.
crypto::Bytes bytes_of(std::string_view text) { return crypto::Bytes(text.begin(), text.end()); }

TEST(DirectSocket, PingsAndPongsReachTheSessionAsAliveNotices) {
  struct Case {
    const char* name;
    std::string frame;  // what the device sends, raw
    // nullopt means that no pong may come, while an empty string means a pong that carries no
    // payload; the test waits differently for the two.
    std::optional<std::string> answer;  // the pong payload it gets back
  };
  const std::vector<Case> cases = {
      {"a ping with ten bytes is answered with them", testing::client_frame(9, "0123456789"), "0123456789"},
      {"an empty ping is answered with an empty pong", testing::client_frame(9, ""), ""},
      {"a pong is not answered", testing::client_frame(10, "abc"), std::nullopt},
  };
  DirectSocketHost host;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto [device, socket] = testing::connect_device(host);
    ASSERT_TRUE(device->send_raw(c.frame));

    const Taken alive = testing::take_inbound(socket, kPatience);
    ASSERT_EQ(alive.what, Taken::What::Item);
    EXPECT_EQ(alive.item.kind, InboundFrame::Kind::Alive);
    EXPECT_EQ(testing::take_inbound(socket, 200ms).what, Taken::What::Timeout) << "one notice per control frame";

    // Reads with next_item, which hands out control frames too; next_message passes over them.
    // Where no pong is expected the wait is cut to 200ms and has to run out.
    const WsItem reply = device->next_item(c.answer ? kPatience : 200ms);
    if (c.answer) {
      EXPECT_EQ(reply.kind, WsItem::Kind::Pong);
      EXPECT_EQ(reply.data, *c.answer);
    } else {
      EXPECT_EQ(reply.kind, WsItem::Kind::Timeout);
    }
  }
}

// A session that is behind still learns that the device is alive: the notice
// of a ping that finds the inbound queue full waits for room instead of being
// dropped.
TEST(DirectSocket, APingOnAFullQueueStillReachesTheSession) {
  DirectSocketHost host;
  auto [device, socket] = testing::connect_device(host);
  // Nothing is taken from the inbound queue in the meantime, so exactly kSocketQueueCapacity
  // messages fill it and the ping finds no room.
  for (std::size_t i = 0; i < kSocketQueueCapacity; ++i) ASSERT_TRUE(device->send_binary(bytes_of("frame")));
  ASSERT_TRUE(device->send_raw(testing::client_frame(9, "late")));
  // The pong shows that the pump has seen the ping, with the queue full.
  const WsItem pong = device->next_item(kPatience);
  ASSERT_EQ(pong.kind, WsItem::Kind::Pong);

  // The binary messages come out first, as the notice was queued behind them. Each take makes
  // room, and the notice has to turn up after the last of them.
  for (std::size_t i = 0; i < kSocketQueueCapacity; ++i) {
    const Taken frame = testing::take_inbound(socket, kPatience);
    ASSERT_EQ(frame.what, Taken::What::Item) << i;
    EXPECT_EQ(frame.item.kind, InboundFrame::Kind::Binary) << i;
  }
  const Taken alive = testing::take_inbound(socket, kPatience);
  ASSERT_EQ(alive.what, Taken::What::Item) << "the notice waited for room";
  EXPECT_EQ(alive.item.kind, InboundFrame::Kind::Alive);
}

TEST(DirectSocket, MessagesReachTheSessionByKind) {
  DirectSocketHost host;
  auto [device, socket] = testing::connect_device(host);

  ASSERT_TRUE(device->send_binary(bytes_of("\x01\x02frame")));
  ASSERT_TRUE(device->send_text("the content stays out"));
  ASSERT_TRUE(device->send_binary(crypto::Bytes(kMaxMessage, 0x5a)));

  const Taken binary = testing::take_inbound(socket, kPatience);
  ASSERT_EQ(binary.what, Taken::What::Item);
  EXPECT_EQ(binary.item.kind, InboundFrame::Kind::Binary);
  EXPECT_EQ(binary.item.bytes, bytes_of("\x01\x02frame"));

  const Taken text = testing::take_inbound(socket, kPatience);
  ASSERT_EQ(text.what, Taken::What::Item);
  EXPECT_EQ(text.item.kind, InboundFrame::Kind::Text);
  // The session learns that a text message came but not what it said.
  EXPECT_TRUE(text.item.bytes.empty());

  const Taken largest = testing::take_inbound(socket, kPatience);
  ASSERT_EQ(largest.what, Taken::What::Item);
  EXPECT_EQ(largest.item.kind, InboundFrame::Kind::Binary);
  EXPECT_EQ(largest.item.bytes, crypto::Bytes(kMaxMessage, 0x5a));
}

TEST(DirectSocket, MessagesOverTheLimitEndTheConnection) {
  const std::string full(kMaxMessage, 'Z');
  struct Case {
    const char* name;
    std::string frames;  // raw, as the device sends them
    // Whether the device is sure to read the server's close frame: a device
    // still writing when the server gives up may find the connection reset.
    bool close_frame_seen;
  };
  // Both cases add up to 131072 + 1 = 131073 bytes. The first says so in a single frame header;
  // the second clears the final bit of a full-sized frame and adds one byte in a continuation
  // frame (opcode 0), so only the joined message is too long.
  const std::vector<Case> cases = {
      {"one frame one byte too long", testing::client_frame(2, full + "Z"), false},
      {"fragments joined one byte too long",
       testing::client_frame(2, full, false) + testing::client_frame(0, "Z"), true},
  };
  // The expected text is asked of Beast itself, so the test doesn't depend on its wording.
  const std::string too_big = boost::system::error_code(boost::beast::websocket::error::message_too_big).message();
  DirectSocketHost host;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::LogCapture log;
    auto [device, socket] = testing::connect_device(host);
    std::ignore = device->send_raw(c.frames);

    EXPECT_EQ(testing::take_inbound(socket, kPatience).what, Taken::What::End);
    const WsItem close = device->next_message(kPatience);
    if (c.close_frame_seen) {
      EXPECT_EQ(close.kind, WsItem::Kind::Close) << close.data;
      EXPECT_EQ(close.close_code, std::optional<std::uint16_t>(1009));
    } else {
      EXPECT_TRUE(close.kind == WsItem::Kind::Close || close.kind == WsItem::Kind::Ended) << close.kind;
    }
    EXPECT_EQ(log.messages("tarn_server::socket"), std::vector<std::string>{"websocket error: " + too_big});
  }
}

TEST(DirectSocket, FragmentsAreJoinedUpToTheLimit) {
  DirectSocketHost host;
  auto [device, socket] = testing::connect_device(host);
  // 65536 bytes in each half, so the joined message has 131072 bytes and sits exactly on the
  // limit.
  const std::string half(kMaxMessage / 2, 'h');
  ASSERT_TRUE(device->send_raw(testing::client_frame(2, half, false) + testing::client_frame(0, half)));

  const Taken joined = testing::take_inbound(socket, kPatience);
  ASSERT_EQ(joined.what, Taken::What::Item);
  EXPECT_EQ(joined.item.kind, InboundFrame::Kind::Binary);
  EXPECT_EQ(joined.item.bytes, crypto::Bytes(kMaxMessage, 'h'));
}

TEST(DirectSocket, RecvFrameGivesNothingAtItsLimitOrAtOnceOnTextAndClose) {
  DirectSocketHost host;

  {
    SCOPED_TRACE("pings keep coming");
    auto [device, socket] = testing::connect_device(host);
    // Shared by the two threads: the test clears it and the pinger reads it between pings.
    std::atomic<bool> pinging = true;
    auto pinger = std::async(std::launch::async, [&] {
      while (pinging) {
        device->send_ping("still here");
        std::this_thread::sleep_for(20ms);
      }
    });
    // A ping every 20ms gives about ten Alive notices within the 200ms. If each notice started the
    // limit anew, the call would not return while the pings last.
    const auto [frame, took] = testing::timed_recv_frame(socket, 200ms);
    pinging = false;
    // Joins the pinger before the block ends, as it uses device and pinging by reference.
    pinger.get();
    EXPECT_FALSE(frame.has_value());
    EXPECT_GE(took, 200ms);
    EXPECT_LT(took, 1s);
  }

  {
    SCOPED_TRACE("a text message");
    auto [device, socket] = testing::connect_device(host);
    ASSERT_TRUE(device->send_text("hello"));
    // The limit of 10s is far above the 2s allowed, so a quick return can only come from the text
    // message and not from the limit running out.
    const auto [frame, took] = testing::timed_recv_frame(socket, 10s);
    EXPECT_FALSE(frame.has_value());
    EXPECT_LT(took, 2s);
  }

  {
    SCOPED_TRACE("the device closes");
    auto [device, socket] = testing::connect_device(host);
    ASSERT_TRUE(device->close(1000, "bye"));
    const auto [frame, took] = testing::timed_recv_frame(socket, 10s);
    EXPECT_FALSE(frame.has_value());
    EXPECT_LT(took, 2s);
  }
}

TEST(DirectSocket, CloseSendsTheQueuedFramesThenItsCodeAndReason) {
  struct Case {
    const char* name;
    CloseCode code;
    std::string reason;
    std::uint16_t number;
    std::string reason_sent;
  };
  // A close frame carries at most 125 bytes, two of them the code, which leaves 123 for the
  // reason. The 70 characters take 140 bytes, and a cut at 123 would split the 62nd, so 61 whole
  // ones remain: 122 bytes.
  std::string long_reason;
  for (int i = 0; i < 70; ++i) long_reason += "\xc3\xa9";  // "é", two bytes each
  const std::vector<Case> cases = {
      {"a standard code", CloseCode::Normal, "closed by device", 1000, "closed by device"},
      {"an application code", close_code_other(4002), "device revoked", 4002, "device revoked"},
      {"a policy code", CloseCode::Policy, "handshake timed out", 1008, "handshake timed out"},
      {"a reason too long for the frame is cut between characters", CloseCode::Away, long_reason, 1001,
       long_reason.substr(0, 122)},
  };
  DirectSocketHost host;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto [device, socket] = testing::connect_device(host);
    for (const char* frame : {"first", "second", "third"}) ASSERT_TRUE(testing::send_frame_now(socket, bytes_of(frame)));
    // The close is asked for while the three frames may still be queued; it takes the socket over,
    // so the session can't send after it.
    testing::close_socket_now(std::move(socket), c.code, c.reason);

    for (const char* frame : {"first", "second", "third"}) {
      const WsItem item = device->next_message(kPatience);
      EXPECT_EQ(item.kind, WsItem::Kind::Binary);
      EXPECT_EQ(item.data, frame);
    }
    const WsItem close = device->next_message(kPatience);
    EXPECT_EQ(close.kind, WsItem::Kind::Close);
    EXPECT_EQ(close.close_code, std::optional<std::uint16_t>(c.number));
    EXPECT_EQ(close.data, c.reason_sent);
    EXPECT_EQ(device->next_message(kPatience).kind, WsItem::Kind::Ended);
  }
}

TEST(DirectSocket, DroppingTheSocketClosesWithoutAStatus) {
  DirectSocketHost host;
  auto [device, socket] = testing::connect_device(host);
  ASSERT_TRUE(testing::send_frame_now(socket, bytes_of("last")));
  ASSERT_TRUE(testing::send_ping_now(socket));
  { Socket dropped = std::move(socket); }

  // The frame queued before the drop still goes out. The ping sent after it isn't seen here,
  // because next_message passes over control frames.
  const WsItem last = device->next_message(kPatience);
  EXPECT_EQ(last.kind, WsItem::Kind::Binary);
  EXPECT_EQ(last.data, "last");
  const WsItem close = device->next_message(kPatience);
  EXPECT_EQ(close.kind, WsItem::Kind::Close);
  EXPECT_EQ(close.close_code, std::nullopt);
  EXPECT_EQ(close.data, "");
}

TEST(DirectSocket, TheSessionPingsWithAnEmptyPayload) {
  DirectSocketHost host;
  auto [device, socket] = testing::connect_device(host);
  ASSERT_TRUE(testing::send_ping_now(socket));

  const WsItem ping = device->next_item(kPatience);
  EXPECT_EQ(ping.kind, WsItem::Kind::Ping);
  EXPECT_EQ(ping.data, "");
  // The device's WebSocket layer answers; the answer is a notice for the session.
  const Taken alive = testing::take_inbound(socket, kPatience);
  ASSERT_EQ(alive.what, Taken::What::Item);
  EXPECT_EQ(alive.item.kind, InboundFrame::Kind::Alive);
}

TEST(DirectSocket, AfterTheDeviceClosesSendsFailAndTheQueueEnds) {
  DirectSocketHost host;
  auto [device, socket] = testing::connect_device(host);
  ASSERT_TRUE(device->send_binary(bytes_of("before")));
  ASSERT_TRUE(device->close(1000, "bye"));

  const Taken before = testing::take_inbound(socket, kPatience);
  ASSERT_EQ(before.what, Taken::What::Item);
  EXPECT_EQ(before.item.bytes, bytes_of("before"));
  // The end has to be awaited before the sends: until the pump has finished, a send could still
  // find room in the queue and succeed.
  EXPECT_EQ(testing::take_inbound(socket, kPatience).what, Taken::What::End);
  EXPECT_FALSE(testing::send_frame_now(socket, bytes_of("too late")));
  EXPECT_FALSE(testing::send_ping_now(socket));
  // Nothing is left to see: the queue stays ended.
  EXPECT_EQ(testing::take_inbound(socket, kPatience).what, Taken::What::End);
  // Closing a socket whose connection is already gone leaves nothing to check; the call only has
  // to return.
  testing::close_socket_now(std::move(socket), CloseCode::Normal, "closed by device");
}

}  // namespace
}  // namespace tarn::server
