// The direct socket against devices that misbehave, and under load: the pump
// must end within its limits whatever the device does, and must never lose a
// frame while both sides are busy.
#include "server/http/direct_socket.hpp"

#include <cstdint>
#include <future>
#include <string>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/deferred.hpp>
#include <boost/asio/experimental/parallel_group.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <gtest/gtest.h>

#include "server/http/direct_socket_host.hpp"
#include "support/async_run.hpp"
#include "support/log_capture.hpp"
#include "support/ws_client.hpp"

namespace tarn::server {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using testing::DirectSocketHost;
using testing::Taken;
using testing::WsItem;
using Clock = std::chrono::steady_clock;

constexpr DirectSocketLimits kShortLimits{300ms, 300ms};
constexpr auto kPatience = 5s;

// The first `count` bytes of a binary frame of 100 bytes.
std::string partial_frame(std::size_t count) {
  return testing::client_frame(2, std::string(100, 'p')).substr(0, count);
}

TEST(DirectSocketPeers, AConnectionThatEndsOrFailsEndsTheInboundQueue) {
  struct Case {
    const char* name;
    std::string bytes;  // sent raw before the device goes
    bool drop;          // the device then ends the TCP connection
    std::optional<std::uint16_t> close_code;  // the close frame the device gets
    bool logged;        // a DEBUG "websocket error: ..." line
  };
  const std::vector<Case> cases = {
      {"vanishes in the middle of a frame", partial_frame(10), true, std::nullopt, false},
      {"sends a frame with reserved bits and opcode", std::string("\xf3\x80\x00\x00\x00\x00", 6), false, 1002, true},
      {"sends an unmasked frame", std::string("\x82\x01x", 3), false, 1002, true},
      {"sends text that is not UTF-8", testing::client_frame(1, "\xff\xfe"), false, 1007, true},
  };
  DirectSocketHost host(kShortLimits);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::LogCapture log;
    auto [device, socket] = testing::connect_device(host);
    ASSERT_TRUE(device->send_raw(c.bytes));
    if (c.drop) device->drop();

    EXPECT_EQ(testing::take_inbound(socket, kPatience).what, Taken::What::End);
    if (c.close_code) {
      const WsItem close = device->next_message(kPatience);
      EXPECT_EQ(close.kind, WsItem::Kind::Close) << close.data;
      EXPECT_EQ(close.close_code, c.close_code);
    }
    const auto messages = log.messages("tarn_server::socket");
    if (c.logged) {
      ASSERT_EQ(messages.size(), 1u);
      EXPECT_TRUE(messages[0].starts_with("websocket error: ")) << messages[0];
    } else {
      EXPECT_TRUE(messages.empty()) << messages[0];
    }
  }
}

TEST(DirectSocketPeers, ADeviceThatStopsAnsweringCannotHoldThePump) {
  struct Case {
    const char* name;
    std::string bytes;   // sent raw; the device then neither reads nor ends the connection
    bool session_closes;  // the session gives up with close_socket
  };
  const std::vector<Case> cases = {
      {"stalls in the middle of a frame", partial_frame(10), true},
      {"stays silent", "", true},
      {"closes and then holds the connection open", testing::client_frame(8, std::string("\x03\xe8", 2)), false},
  };
  DirectSocketHost host(kShortLimits);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::LogCapture log;
    testing::WsConnectOptions silent;
    silent.read = false;
    auto [device, socket] = testing::connect_device(host, silent);
    if (!c.bytes.empty()) {
      ASSERT_TRUE(device->send_raw(c.bytes));
    }
    EXPECT_EQ(testing::take_inbound(socket, 100ms).what, Taken::What::Timeout);

    // The inbound queue stays with the test, to see when the pump has let go.
    Receiver<InboundFrame> watched = std::move(socket.inbound);
    const auto start = Clock::now();
    if (c.session_closes) {
      testing::close_socket_now(std::move(socket), CloseCode::Normal, "device stopped responding");
    }
    EXPECT_EQ(testing::take_inbound(watched, kPatience).what, Taken::What::End);
    EXPECT_LT(Clock::now() - start, 2s);
    // Cutting off a device that stopped answering is no stream error.
    EXPECT_EQ(log.messages("tarn_server::socket"), std::vector<std::string>{});
  }
}

TEST(DirectSocketPeers, ADeviceThatStopsReadingFailsTheSessionsSends) {
  DirectSocketHost host(kShortLimits);
  testing::WsConnectOptions silent;
  silent.read = false;
  auto [device, socket] = testing::connect_device(host, silent);

  // Enough to fill any loopback buffers many times over.
  constexpr int kMostFrames = 2000;
  int sent = 0;
  const auto start = Clock::now();
  while (sent < kMostFrames && testing::send_frame_now(socket, crypto::Bytes(65536, 0x42))) ++sent;
  EXPECT_LT(sent, kMostFrames) << "every send went through to a device that reads nothing";
  EXPECT_LT(Clock::now() - start, 10s);
  EXPECT_EQ(testing::take_inbound(socket, kPatience).what, Taken::What::End);
}

// Frame `index` of a numbered stream: the index in four bytes, then a filler
// whose length varies from frame to frame.
crypto::Bytes numbered_frame(std::uint32_t index) {
  crypto::Bytes bytes(4 + index % 997, static_cast<std::uint8_t>(index * 7));
  for (int b = 0; b < 4; ++b) bytes[b] = static_cast<std::uint8_t>(index >> (24 - 8 * b));
  return bytes;
}

constexpr std::uint32_t kLoadFrames = 3000;

// Both sides send with a ping every 100 frames and take their time now and
// then while receiving, so that both queues fill up.
asio::awaitable<void> pause_now_and_then(std::uint32_t index) {
  if (index % 500 == 499) co_await testing::sleep_for(20ms);
}

asio::awaitable<void> session_sends(Socket& socket) {
  for (std::uint32_t i = 0; i < kLoadFrames; ++i) {
    if (i % 100 == 0) {
      const bool pinged = co_await send_ping(socket);
      if (!pinged) co_return;
    }
    const bool sent = co_await send_frame(socket, numbered_frame(i));
    if (!sent) co_return;
  }
}

// How many frames came whole and in order.
asio::awaitable<std::uint32_t> session_receives(Socket& socket) {
  std::uint32_t received = 0;
  while (received < kLoadFrames) {
    auto item = co_await socket.inbound.receive();
    if (!item) break;
    if (item->kind == InboundFrame::Kind::Alive) continue;
    if (item->kind != InboundFrame::Kind::Binary || item->bytes != numbered_frame(received)) break;
    co_await pause_now_and_then(received);
    ++received;
  }
  co_return received;
}

asio::awaitable<void> device_sends(testing::WsClient& device) {
  for (std::uint32_t i = 0; i < kLoadFrames; ++i) {
    if (i % 100 == 0) {
      const bool pinged = co_await device.send_ping("load");
      if (!pinged) co_return;
    }
    const bool sent = co_await device.send_binary(numbered_frame(i));
    if (!sent) co_return;
  }
}

asio::awaitable<std::uint32_t> device_receives(testing::WsClient& device) {
  std::uint32_t received = 0;
  while (received < kLoadFrames) {
    const WsItem item = co_await device.next_message(kPatience);
    if (item.kind != WsItem::Kind::Binary || item.bytes() != numbered_frame(received)) break;
    co_await pause_now_and_then(received);
    ++received;
  }
  co_return received;
}

template <class Side>
asio::awaitable<std::uint32_t> send_and_receive(Side& side, asio::awaitable<void> (*sends)(Side&),
                                                asio::awaitable<std::uint32_t> (*receives)(Side&)) {
  const auto executor = co_await asio::this_coro::executor;
  auto group = asio::experimental::make_parallel_group(asio::co_spawn(executor, sends(side), asio::deferred),
                                                       asio::co_spawn(executor, receives(side), asio::deferred));
  auto [order, send_failure, receive_failure, received] =
      co_await group.async_wait(asio::experimental::wait_for_all(), asio::use_awaitable);
  std::ignore = order;
  if (send_failure) std::rethrow_exception(send_failure);
  if (receive_failure) std::rethrow_exception(receive_failure);
  co_return received;
}

TEST(DirectSocketPeers, NoFrameIsLostEitherWayUnderLoad) {
  DirectSocketHost host;
  auto [device, socket] = testing::connect_device(host);

  auto device_side = std::async(std::launch::async, [&device = device] {
    return device->run([](testing::WsClient& client) { return send_and_receive(client, &device_sends, &device_receives); });
  });
  std::uint32_t session_received = 0;
  testing::run_coroutine(
      [&](asio::io_context&) -> asio::awaitable<void> {
        session_received = co_await send_and_receive(socket, &session_sends, &session_receives);
      },
      60s);

  EXPECT_EQ(session_received, kLoadFrames);
  ASSERT_EQ(device_side.wait_for(60s), std::future_status::ready);
  EXPECT_EQ(device_side.get(), kLoadFrames);
}

}  // namespace
}  // namespace tarn::server
