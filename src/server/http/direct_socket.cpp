// The pump of a direct device socket, the only Beast code of the device
// sockets. One reader and one writer coroutine share the WebSocket, which
// allows one read and one write in flight at once: the reader only reads, the
// writer does every write of ours (messages, pings, close frames), and the
// WebSocket layer slips its pongs in between. Neither ever gives up a message
// it has taken, so no frame is lost between the two.
#include "server/http/direct_socket.hpp"

#include <exception>
#include <memory>
#include <optional>
#include <string_view>
#include <tuple>
#include <utility>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/bind_executor.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>

#include "common/log.hpp"
#include "server/http/socket_frames.hpp"

namespace tarn::server {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using boost::system::error_code;
using WebSocket = websocket::stream<beast::tcp_stream>;

constexpr auto kUseTuple = asio::as_tuple(asio::use_awaitable);
constexpr std::uint64_t kMaxMessageBytes = 131072;

log::Logger logger() { return log::get("tarn_server::socket"); }

class DirectPump : public std::enable_shared_from_this<DirectPump> {
 public:
  DirectPump(WebSocket ws, SocketPump ends, DirectSocketLimits limits)
      : ws_(std::move(ws)),
        inbound_(std::move(ends.inbound)),
        outbound_(std::move(ends.outbound)),
        limits_(limits),
        write_guard_(ws_.get_executor()),
        closing_guard_(ws_.get_executor()) {}

  // Starts the reader and the writer, each holding the pump until it ends.
  // They run as two tasks of their own, with nothing waiting on them: every
  // way each can end is handled inside it.
  static void start(const std::shared_ptr<DirectPump>& pump) {
    pump->configure();
    const auto executor = pump->ws_.get_executor();
    asio::co_spawn(executor, pump->read_side(pump), log_escaped_failure);
    asio::co_spawn(executor, pump->write_side(pump), log_escaped_failure);
  }

 private:
  static void log_escaped_failure(std::exception_ptr error) {
    if (!error) return;
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& ex) {
      logger()->debug("websocket error: {}", ex.what());
    } catch (...) {
      logger()->debug("websocket error: unknown failure");
    }
  }

  void configure() {
    // The HTTP server's time limits end with the upgrade; from here on the
    // pump's own guards bound every wait on the device.
    beast::get_lowest_layer(ws_).expires_never();
    websocket::stream_base::timeout no_timeouts{websocket::stream_base::none(), websocket::stream_base::none(), false};
    ws_.set_option(no_timeouts);
    ws_.read_message_max(kMaxMessageBytes);
    ws_.binary(true);
    ws_.auto_fragment(false);
    ws_.control_callback([this](websocket::frame_type kind, beast::string_view) { on_control_frame(kind); });
  }

  // Ends the reader's part however its coroutine goes, also when the event
  // loop is torn down with a read still pending: the session and the writer
  // each wait inside a queue that the pump keeps alive, so only letting go of
  // the queues here frees them, and the pump with them.
  struct ReaderEnd {
    DirectPump& pump;
    ~ReaderEnd() { pump.reader_ended(); }
  };

  // Each side is one coroutine frame for the whole connection, holding the
  // pump through `hold` and catching what it may throw itself.
  asio::awaitable<void> read_side([[maybe_unused]] std::shared_ptr<DirectPump> hold) {
    const ReaderEnd end{*this};
    try {
      beast::flat_buffer buffer;
      for (;;) {
        auto [error, size] = co_await ws_.async_read(buffer, kUseTuple);
        if (error) {
          // Whatever fails after a guard cut the connection fails because of the cut.
          if (!is_quiet_end(error) && !cut_) logger()->debug("websocket error: {}", error.message());
          co_return;
        }
        // Only the session's buffer outlives this turn; text content never leaves the pump.
        InboundFrame frame = ws_.got_text() ? InboundFrame::text() : InboundFrame::binary(bytes_of(buffer));
        buffer.clear();
        if (writer_done_) co_return;
        auto stop = asio::bind_cancellation_slot(stop_reader_.slot(), kUseTuple);
        auto [cancelled, queued] = co_await inbound_->async_send(std::move(frame), stop);
        if (cancelled || !queued) co_return;
      }
    } catch (const std::exception& ex) {
      logger()->debug("websocket error: {}", ex.what());
    }
  }

  asio::awaitable<void> write_side([[maybe_unused]] std::shared_ptr<DirectPump> hold) {
    try {
      // Until the connection is gone or a close frame went out.
      bool open = true;
      while (open && !stop_requested_) {
        // Queued frames go out without a wait on the queue.
        std::optional<OutboundFrame> item = outbound_->try_receive().value;
        if (!item) {
          auto wake = asio::bind_cancellation_slot(wake_writer_.slot(), kUseTuple);
          auto [woken, received] = co_await outbound_->async_receive(wake);
          if (woken || !received) break;  // the reader has stopped, or the session let go of the socket
          item = std::move(received);
        }
        if (item->kind == OutboundFrame::Kind::Close) {
          outbound_.reset();
          co_await send_close(close_reason_of(item->code, item->reason));
          open = false;
        } else {
          // Not written: the connection is gone; nothing more can be sent on it.
          const bool written = co_await write_item(*item);
          open = written;
        }
      }
      if (open) {
        outbound_.reset();
        // A close frame without a status code.
        co_await send_close(websocket::close_reason());
      }
    } catch (const std::exception& ex) {
      logger()->debug("websocket error: {}", ex.what());
    }
    writer_ended();
  }

  asio::awaitable<bool> write_item(const OutboundFrame& item) {
    arm(write_guard_, limits_.write);
    error_code failure;
    if (item.kind == OutboundFrame::Kind::Binary) {
      auto [error, size] = co_await ws_.async_write(asio::buffer(item.bytes), kUseTuple);
      failure = error;
    } else {
      const websocket::ping_data empty;
      auto [error] = co_await ws_.async_ping(empty, kUseTuple);
      failure = error;
    }
    disarm(write_guard_);
    co_return !failure;
  }

  // Sends the close frame and lets the WebSocket layer wait for the device's
  // answer and the end of the TCP stream, within the closing limit.
  asio::awaitable<void> send_close(websocket::close_reason reason) {
    start_closing();
    // However it ends, the connection is over; the writer's end closes what is left of it.
    auto [ignored] = co_await ws_.async_close(reason, kUseTuple);
    std::ignore = ignored;
  }

  void on_control_frame(websocket::frame_type kind) {
    if (kind == websocket::frame_type::close) {
      // The WebSocket layer answers it and then waits for the device to end
      // the TCP stream, which a device may never do.
      start_closing();
      return;
    }
    if (!inbound_ || writer_done_) return;
    // Called in the middle of a read, so the notice cannot be awaited here.
    // When the queue is full it waits for room on its own; notices arriving
    // meanwhile add nothing to the one already waiting, so at most one waits.
    if (alive_waiting_ || inbound_->try_send(InboundFrame::alive()) != SendStatus::full) return;
    alive_waiting_ = true;
    inbound_->async_send(InboundFrame::alive(),
                         asio::bind_executor(ws_.get_executor(), [weak = weak_from_this()](error_code, bool) {
                           if (auto self = weak.lock()) self->alive_waiting_ = false;
                         }));
  }

  void start_closing() {
    if (closing_) return;
    closing_ = true;
    arm(closing_guard_, limits_.closing);
  }

  void reader_ended() {
    // Sends fail from before the session can see the end of the inbound queue.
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
    // The connection is over whichever way the writer ended; this ends a read
    // still waiting on it.
    close_transport();
    if (!reader_done_) stop_reader_.emit(asio::cancellation_type::terminal);
  }

  // A guard cuts the connection when its time runs out before it is disarmed.
  void arm(asio::steady_timer& guard, std::chrono::steady_clock::duration limit) {
    guard.expires_after(limit);
    guard.async_wait([weak = weak_from_this(), &guard](error_code error) {
      auto self = weak.lock();
      // A guard disarmed in the same turn as it ran out has no say any more.
      if (error || !self || guard.expiry() > std::chrono::steady_clock::now()) return;
      self->cut_ = true;
      self->close_transport();
    });
  }

  static void disarm(asio::steady_timer& guard) { guard.expires_at(asio::steady_timer::time_point::max()); }

  void close_transport() { beast::get_lowest_layer(ws_).close(); }

  WebSocket ws_;
  std::optional<Sender<InboundFrame>> inbound_;     // the reader's
  std::optional<Receiver<OutboundFrame>> outbound_;  // the writer's
  DirectSocketLimits limits_;
  asio::steady_timer write_guard_;
  asio::steady_timer closing_guard_;
  // Wakes the writer from its wait on the session when the reader stops.
  asio::cancellation_signal wake_writer_;
  // Frees the reader from a wait for room in the session's queue once the writer has ended.
  asio::cancellation_signal stop_reader_;
  bool stop_requested_ = false;
  bool reader_done_ = false;
  bool writer_done_ = false;
  bool closing_ = false;
  bool alive_waiting_ = false;  // a liveness notice waits for room in the inbound queue
  bool cut_ = false;  // a guard ran out and closed the connection
};

}  // namespace

Socket wrap_direct_socket(WebSocket ws, DirectSocketLimits limits) {
  auto [socket, ends] = make_socket_queues();
  DirectPump::start(std::make_shared<DirectPump>(std::move(ws), std::move(ends), limits));
  return std::move(socket);
}

}  // namespace tarn::server
