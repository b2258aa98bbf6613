// The fake League client's event WebSocket: accepting the upgrade, logging
// the client's frames, and sending what the test pushes, in order.
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <boost/beast/websocket/stream.hpp>

#include "support/fake_lcu_server.hpp"

namespace tarn::testing {
namespace {

namespace websocket = beast::websocket;

// Runs each event session as two coroutines on the server's thread: serve_events accepts the
// upgrade and reads, while write_pushes sends. They share the session's link, whose timer wakes
// the writer and whose closed flag ends it. Pushes from the test are posted into one queue owned
// by the server, not by a session, so unsent entries carry over to the next client. event_link
// names the current session.
constexpr auto kUseTuple = asio::as_tuple(asio::use_awaitable);

// Sends the pushed frames of one session until it ends.
template <class Socket>
asio::awaitable<void> write_pushes(std::shared_ptr<Socket> socket, std::shared_ptr<fake_lcu::Link> link,
                                   std::deque<fake_lcu::Push>& pushes, std::size_t fragment_bytes) {
  using Push = fake_lcu::Push;
  socket->auto_fragment(fragment_bytes > 0);
  if (fragment_bytes > 0) socket->write_buffer_bytes(fragment_bytes);
  for (;;) {
    while (pushes.empty()) {
      // The timer serves as a signal: an expiry at the end of time does not come, so the wait ends
      // when push() or Link::close() cancels it.
      link->timer.expires_at(asio::steady_timer::time_point::max());
      co_await link->timer.async_wait(kUseTuple);
      // close() sets the flag before cancelling, which tells an ended session from a new push.
      // Without this test the writer would go back to sleep with nobody left to wake it.
      if (link->closed) co_return;
    }
    // The payload moves into this coroutine, so the buffer stays valid until the write completes.
    // If that write fails, this entry is lost and the rest stay queued.
    Push next = std::move(pushes.front());
    pushes.pop_front();
    boost::system::error_code error;
    switch (next.kind) {
      case Push::Kind::Text:
      case Push::Kind::Binary: {
        socket->text(next.kind == Push::Kind::Text);
        std::tie(error, std::ignore) = co_await socket->async_write(asio::buffer(next.payload), kUseTuple);
        break;
      }
      case Push::Kind::Ping:
        std::tie(error) = co_await socket->async_ping(websocket::ping_data(next.payload), kUseTuple);
        break;
      case Push::Kind::Close: {
        websocket::close_reason reason(next.code);
        reason.reason = next.payload;
        std::tie(error) = co_await socket->async_close(reason, kUseTuple);
        // Ends the writer after the close handshake; later pushes wait for the next session.
        co_return;
      }
      case Push::Kind::Drop:
        // The closed socket makes the pending read in serve_events fail, and that coroutine then
        // tidies up.
        link->close();
        co_return;
      case Push::Kind::Raw:
        // next_layer() is the stream beneath the WebSocket, so the bytes skip framing but are
        // still encrypted under TLS.
        std::tie(error, std::ignore) =
            co_await asio::async_write(socket->next_layer(), asio::buffer(next.payload), kUseTuple);
        break;
    }
    if (error) co_return;
  }
}

}  // namespace

void FakeLcu::Server::push(Push push) {
  // Posting keeps the queue and event_link on the server's thread and preserves the order of calls
  // from one test thread.
  asio::post(io, [this, push = std::move(push)]() mutable {
    // Dropping concerns the connected client only, never the next one.
    if (push.kind == Push::Kind::Drop && !event_link) return;
    pushes.push_back(std::move(push));
    // If the writer is busy sending, there is no wait to cancel; it finds the new entry when it
    // next checks the queue.
    if (event_link) event_link->timer.cancel();
  });
}

template <class Stream>
asio::awaitable<void> FakeLcu::Server::serve_events(std::shared_ptr<Stream> stream, fake_lcu::HttpRequest request,
                                                    std::shared_ptr<Link> link) {
  using Socket = websocket::stream<Stream>;
  const ReceivedRequest received = fake_lcu::to_received(request);
  // serve_http hands upgrades over before its own logging, so the request is recorded here,
  // refused or not.
  owner.record(received);
  if (!authorized(received)) {
    co_await send(*stream, respond(401, R"({"httpStatus":401,"message":"Unauthorized"})"), false, *link);
    co_return;
  }

  // The WebSocket takes the stream over; from here on closing goes through it.
  auto socket = std::make_shared<Socket>(std::move(*stream));
  link->close_socket = fake_lcu::closer(socket);
  socket->control_callback([this](websocket::frame_type kind, beast::string_view payload) {
    using Kind = ReceivedFrame::Kind;
    const Kind frame_kind = kind == websocket::frame_type::ping   ? Kind::Ping
                            : kind == websocket::frame_type::pong ? Kind::Pong
                                                                  : Kind::Close;
    owner.record_frame({frame_kind, std::string(payload)});
  });
  // The request was already read from the stream by serve_http, so it is passed in instead of
  // being read again.
  auto [accept_error] = co_await socket->async_accept(request, kUseTuple);
  if (accept_error) co_return;

  // One update clears the old frames and opens the session, so a test woken by
  // wait_for_event_client does not see the previous session's log.
  owner.update([&] {
    owner.frames_.clear();
    ++owner.event_connections_;
    owner.event_client_open_ = true;
  });
  event_link = link;
  // Runs beside the read loop, since a Beast stream allows one read and one write at the same
  // time.
  asio::co_spawn(io, write_pushes(socket, link, pushes, owner.options_.event_fragment_bytes), fake_lcu::report_failure);

  for (;;) {
    beast::flat_buffer buffer;
    auto [error, read] = co_await socket->async_read(buffer, kUseTuple);
    if (error) break;
    const auto kind = socket->got_text() ? ReceivedFrame::Kind::Text : ReceivedFrame::Kind::Binary;
    // async_read gathers a whole message, so a fragmented one is logged as a single frame.
    owner.record_frame({kind, beast::buffers_to_string(buffer.data())});
  }

  // Wakes the writer, which shares ownership of the socket and would otherwise keep it alive.
  link->close();
  // A newer session may have replaced this one; its link and open flag must then stay as they are.
  if (event_link == link) {
    event_link.reset();
    owner.update([&] { owner.event_client_open_ = false; });
  }
}

template asio::awaitable<void> FakeLcu::Server::serve_events(std::shared_ptr<fake_lcu::PlainStream>,
                                                             fake_lcu::HttpRequest, std::shared_ptr<Link>);
template asio::awaitable<void> FakeLcu::Server::serve_events(std::shared_ptr<fake_lcu::TlsStream>,
                                                             fake_lcu::HttpRequest, std::shared_ptr<Link>);

}  // namespace tarn::testing
