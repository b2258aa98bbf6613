// The pump of a relayed device socket. As on a direct socket, one reader and
// one writer coroutine share the WebSocket: the reader only reads, the writer
// does every write of ours, and the WebSocket layer answers the relay's pings
// in between. Neither gives up an item it has taken.
#include "server/relay/relayed_socket.hpp"

#include <optional>
#include <string_view>
#include <tuple>
#include <utility>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/deferred.hpp>
#include <boost/asio/experimental/parallel_group.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket/error.hpp>

#include "common/log.hpp"
#include "server/http/socket_frames.hpp"

namespace tarn::server {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using boost::system::error_code;

constexpr auto kUseTuple = asio::as_tuple(asio::use_awaitable);

log::Logger logger() { return log::get("tarn_server::socket"); }

// Joins one relay WebSocket to the session's two queues. Both coroutines hold the pump through a
// shared pointer, and whichever ends first sets a flag and fires a signal for the other: the
// signal ends a wait on a queue, the flag is for a side busy elsewhere. The flags have no lock
// because everything runs on the WebSocket's one thread.
class RelayedPump : public std::enable_shared_from_this<RelayedPump> {
 public:
  RelayedPump(std::unique_ptr<RelayWebSocket> ws, SocketPump ends, RelayedSocketLimits limits)
      : ws_(std::move(ws)),
        inbound_(std::move(ends.inbound)),
        outbound_(std::move(ends.outbound)),
        limits_(limits),
        write_guard_(ws_->executor()),
        closing_guard_(ws_->executor()) {}

  asio::awaitable<void> run() {
    // Set before the first read, as control frames are reported during reads. The plain `this` is
    // enough: the pump owns the WebSocket that keeps the callback.
    ws_->on_control([this](RelayWebSocket::ControlFrame kind) { on_control_frame(kind); });
    auto self = shared_from_this();
    auto group = asio::experimental::make_parallel_group(
        asio::co_spawn(ws_->executor(), read_side(self), asio::deferred),
        asio::co_spawn(ws_->executor(), write_side(self), asio::deferred));
    co_await group.async_wait(asio::experimental::wait_for_all(), asio::use_awaitable);
  }

 private:
  // Ends the reader's part however its coroutine goes, also when the event
  // loop is torn down with a read still pending (see the direct pump).
  struct ReaderEnd {
    RelayedPump& pump;
    ~ReaderEnd() { pump.reader_ended(); }
  };

  static asio::awaitable<void> read_side(std::shared_ptr<RelayedPump> self) {
    // A local of the coroutine, so it is destroyed before the parameter `self`, while the pump
    // still exists.
    const ReaderEnd end{*self};
    try {
      co_await self->read_messages();
    } catch (const std::exception& ex) {
      logger()->debug("relay session error: {}", ex.what());
    }
  }

  static asio::awaitable<void> write_side(std::shared_ptr<RelayedPump> self) {
    try {
      co_await self->write_items();
    } catch (const std::exception& ex) {
      logger()->debug("relay session error: {}", ex.what());
    }
    // Placed after the catch so that a writer that threw also cuts the connection and releases the
    // reader.
    self->writer_ended();
  }

  asio::awaitable<void> read_messages() {
    beast::flat_buffer buffer;
    for (;;) {
      const RelayWebSocket::Read read = co_await ws_->read(buffer);
      if (read.error) {
        // `cut_` means a guard ran out and closed the socket; the read error that follows is our
        // own doing and not worth a log line.
        if (!is_quiet_end(read.error) && !cut_) logger()->debug("relay session error: {}", read.error.message());
        co_return;
      }
      // Only a binary message carries its bytes on; a text message is passed as a bare mark.
      InboundFrame frame = read.text ? InboundFrame::text() : InboundFrame::binary(bytes_of(buffer));
      // read() appends, so without this the next message would begin with the bytes of this one.
      buffer.clear();
      // Covers a writer that ended during the read, when no send was pending for its signal to
      // cancel.
      if (writer_done_) co_return;
      auto stop = asio::bind_cancellation_slot(stop_reader_.slot(), kUseTuple);
      auto [cancelled, queued] = co_await inbound_->async_send(std::move(frame), stop);
      if (cancelled || !queued) co_return;
    }
  }

  asio::awaitable<void> write_items() {
    // A stop asked for during a write finds no wait to cancel, so the flag is looked at before
    // each new one.
    while (!stop_requested_) {
      auto wake = asio::bind_cancellation_slot(wake_writer_.slot(), kUseTuple);
      auto [woken, item] = co_await outbound_->async_receive(wake);
      if (woken || !item) break;
      if (item->kind == OutboundFrame::Kind::Close) {
        // No item after a close may go out, so the queue's end is given up before the close frame
        // is sent.
        outbound_.reset();
        co_await send_close(close_reason_of(item->code, item->reason));
        co_return;
      }
      const bool written = co_await write_item(*item);
      // After a failed write there is no point in a close frame; writer_ended cuts the connection.
      if (!written) co_return;
    }
    outbound_.reset();
    co_await send_close(websocket::close_reason());
  }

  asio::awaitable<bool> write_item(const OutboundFrame& item) {
    arm(write_guard_, limits_.write);
    error_code failure;
    if (item.kind == OutboundFrame::Kind::Binary) {
      failure = co_await ws_->write(asio::buffer(item.bytes), false);
    } else {
      // Close was dealt with by the caller, so whatever is not binary goes out as a ping.
      failure = co_await ws_->ping();
    }
    disarm(write_guard_);
    co_return !failure;
  }

  // Sends the close frame, then reads on (discarding) until the relay ends
  // the stream, at most for the closing limit.
  asio::awaitable<void> send_close(websocket::close_reason reason) {
    start_closing();
    const error_code ignored = co_await ws_->close(reason);
    std::ignore = ignored;
  }

  void on_control_frame(RelayWebSocket::ControlFrame kind) {
    if (kind == RelayWebSocket::ControlFrame::Close) {
      start_closing();
      return;
    }
    // A ping or pong counts as a sign of life. The callback runs inside a read and cannot wait,
    // hence try_send.
    if (inbound_ && !writer_done_) inbound_->try_send(InboundFrame::alive());
  }

  void start_closing() {
    // The first close frame sets the limit: if ours goes out at 0 s and the relay's arrives at 1
    // s, the connection still ends by 2 s, not 3.
    if (closing_) return;
    closing_ = true;
    arm(closing_guard_, limits_.closing);
  }

  void reader_ended() {
    outbound_.reset();
    inbound_.reset();
    reader_done_ = true;
    if (writer_done_) return;
    stop_requested_ = true;
    wake_writer_.emit(asio::cancellation_type::terminal);
  }

  void writer_ended() {
    outbound_.reset();
    writer_done_ = true;
    // Done after an orderly close too; a read still pending fails and lets the reader finish.
    ws_->cut();
    if (!reader_done_) stop_reader_.emit(asio::cancellation_type::terminal);
  }

  void arm(asio::steady_timer& guard, std::chrono::steady_clock::duration limit) {
    guard.expires_after(limit);
    // The weak pointer keeps a waiting timer from holding the pump alive. `guard` is a member of
    // the pump, so it may be touched only once the lock has succeeded.
    guard.async_wait([weak = weak_from_this(), &guard](error_code error) {
      auto self = weak.lock();
      // A handler may already be queued as expired when its guard is disarmed or armed again. The
      // expiry then lies in the future, and the late call must not cut a healthy connection.
      if (error || !self || guard.expiry() > std::chrono::steady_clock::now()) return;
      self->cut_ = true;
      self->ws_->cut();
    });
  }

  // Moving the expiry cancels the pending wait, and the far time makes a handler that was already
  // queued return without effect.
  static void disarm(asio::steady_timer& guard) { guard.expires_at(asio::steady_timer::time_point::max()); }

  std::unique_ptr<RelayWebSocket> ws_;
  std::optional<Sender<InboundFrame>> inbound_;
  std::optional<Receiver<OutboundFrame>> outbound_;
  RelayedSocketLimits limits_;
  asio::steady_timer write_guard_;
  // Separate from the write guard because both can run at once, as when the relay's close frame
  // arrives during a write.
  asio::steady_timer closing_guard_;
  asio::cancellation_signal wake_writer_;
  asio::cancellation_signal stop_reader_;
  bool stop_requested_ = false;
  bool reader_done_ = false;
  bool writer_done_ = false;
  bool closing_ = false;
  bool cut_ = false;
};

// Owns the pump by value, which keeps it alive until both sides are done.
asio::awaitable<void> pump_relayed_socket(std::shared_ptr<RelayedPump> pump) { co_await pump->run(); }

}  // namespace

Socket wrap_relayed_socket(std::unique_ptr<RelayWebSocket> ws, RelayedSocketLimits limits) {
  auto [socket, ends] = make_socket_queues();
  // Taken before `ws` is moved into the pump.
  const auto executor = ws->executor();
  auto pump = std::make_shared<RelayedPump>(std::move(ws), std::move(ends), limits);
  asio::co_spawn(executor, pump_relayed_socket(std::move(pump)), [](std::exception_ptr error) {
    if (!error) return;
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& ex) {
      logger()->debug("relay session error: {}", ex.what());
    } catch (...) {
      logger()->debug("relay session error: unknown failure");
    }
  });
  // A structured binding is not moved from implicitly on return, so the move is spelled out.
  return std::move(socket);
}

}  // namespace tarn::server
