// The device test client against raw servers: what it reports of an upgrade
// refused or accepted, and of frames it did not expect.
#include "support/ws_client.hpp"

#include <future>
#include <string>

#include <gtest/gtest.h>

#include "support/raw_peer.hpp"

namespace tarn::testing {
namespace {

using namespace std::chrono_literals;

TEST(WsClient, ARefusedUpgradeGivesTheAnswerAndNoClient) {
  RawPeer peer([](RawConnection& connection) -> boost::asio::awaitable<void> {
    // Waiting for the blank line that ends the request head means the refusal answers a complete
    // request.
    co_await connection.read_until("\r\n\r\n");
    co_await connection.write(http_answer(403, R"({"error":"not here"})"));
  });
  BlockingWsClient client(peer.port(), "/pair");

  EXPECT_FALSE(client.upgraded());
  EXPECT_FALSE(client.upgrade().error.empty());
  EXPECT_EQ(client.upgrade().status, 403u);
  EXPECT_EQ(client.upgrade().header("content-type"), std::optional<std::string>("application/json"));
  EXPECT_EQ(client.upgrade().body, R"({"error":"not here"})");
  // With no connection behind it, the client reports Ended at its first read, not a timeout, and a
  // send returns false.
  EXPECT_EQ(client.next_message(100ms).kind, WsItem::Kind::Ended);
  EXPECT_FALSE(client.send_text("nobody listens"));
}

TEST(WsClient, AnAcceptedUpgradeGivesItsHeadersThenTheServersFrames) {
  // Carries the request head from the peer's coroutine to the test body. Declared before the peer,
  // it outlives the coroutine that refers to it.
  std::promise<std::string> request;
  RawPeer peer([&](RawConnection& connection) -> boost::asio::awaitable<void> {
    const std::string head = co_await connection.read_until("\r\n\r\n");
    request.set_value(head);
    // The accept header is derived from the key in the client's request, so the answer can only be
    // built once the head is read.
    co_await connection.write(websocket_accept(head));
    // One write carries both frames, so the client may receive them together and still has to
    // report them as two items.
    co_await connection.write(websocket_text_frame("hello") + websocket_close_frame(4001));
    // The client's answer: a masked close frame echoing the code.
    co_await connection.read_exactly(8);
    // The eight bytes are two of header, four of mask and two of close code. The peer hangs up
    // only after reading them.
    connection.close();
  });
  WsConnectOptions options;
  options.headers.emplace_back("Origin", "http://127.0.0.1");
  BlockingWsClient client(peer.port(), "/ws", options);

  // A failed upgrade stops the test here, because get() below blocks until the peer has set the
  // promise.
  ASSERT_TRUE(client.upgraded()) << client.upgrade().error;
  const std::string request_head = request.get_future().get();
  EXPECT_EQ(client.upgrade().status, 101u);
  EXPECT_EQ(client.upgrade().header("upgrade"), std::optional<std::string>("websocket"));
  EXPECT_TRUE(request_head.starts_with("GET /ws HTTP/1.1\r\n")) << request_head;
  EXPECT_EQ(header_value(request_head, "Origin"), "http://127.0.0.1");

  const WsItem text = client.next_message(5s);
  EXPECT_EQ(text.kind, WsItem::Kind::Text);
  EXPECT_EQ(text.data, "hello");
  const WsItem close = client.next_message(5s);
  EXPECT_EQ(close.kind, WsItem::Kind::Close);
  EXPECT_EQ(close.close_code, std::optional<std::uint16_t>(4001));
  EXPECT_EQ(client.next_message(100ms).kind, WsItem::Kind::Ended);
}

}  // namespace
}  // namespace tarn::testing
