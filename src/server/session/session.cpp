// A device session from its handshake to its close frame. Everything after
// the handshake runs registered in the live-session registry, so that
// revoking the device reaches it, and leaves the registry on every way out.
#include "server/session/session.hpp"

#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/this_coro.hpp>

#include "common/log.hpp"
#include "server/session/command_task.hpp"
#include "server/protocol/client_msg.hpp"
#include "server/protocol/close_reasons.hpp"
#include "server/protocol/server_msg.hpp"
#include "server/session/server_msg_send.hpp"
#include "server/session/session_handshake.hpp"
#include "server/session/session_liveness.hpp"
#include "server/session/session_sources.hpp"
#include "server/session/state_messages.hpp"

namespace tarn::server {
namespace {

namespace asio = boost::asio;
using Ending = std::optional<CloseReason>;  // none: the loop goes on

log::Logger logger() { return log::get("tarn_server::session"); }

std::string_view as_text(const crypto::Bytes& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The session's registry entry, removed when the session ends or unwinds.
class Registration {
 public:
  Registration(SessionRegistry& registry, std::uint64_t id) : registry_(&registry), id_(id) {}
  Registration(const Registration&) = delete;
  Registration& operator=(const Registration&) = delete;
  ~Registration() { end(); }

  void end() {
    if (SessionRegistry* registry = std::exchange(registry_, nullptr)) registry->unregister_session(id_);
  }

 private:
  SessionRegistry* registry_;
  std::uint64_t id_;
};

std::optional<std::string> assets_version(const assets::AssetCache& assets) {
  const auto catalog = assets::current_catalog(assets);
  if (!catalog) return std::nullopt;
  return catalog->game_version;
}

// The registered part of a session: the greeting, then the streaming loop
// until one of its sources ends it.
class Streaming {
 public:
  Streaming(const Tarn& tarn, Socket& socket, crypto::NoiseChannel& channel)
      : tarn_(tarn), socket_(socket), channel_(channel), view_(tarn.core->subscribe_state()) {}

  asio::awaitable<CloseReason> run(OneshotReceiver<CloseSignal> close_signal) {
    const asio::any_io_executor executor = co_await asio::this_coro::executor;
    // The view the device starts from; only later ones count as changes.
    last_sent_ = view_.borrow_and_update();
    const bool greeted = co_await greet();
    if (!greeted) co_return kSendFailed;

    // The sources live only as long as the loop: when it ends, the heartbeat
    // and the session's halves of the result channel go, and command tasks
    // still running find the channel closed.
    SessionSources sources(executor, socket_.inbound, view_, std::move(close_signal),
                           tarn_.timings.heartbeat_period);
    last_frame_at_ = IntervalClock::now();
    for (;;) {
      SessionEvent event = co_await sources.next_session_event();
      const Ending ending = co_await handle(sources, std::move(event));
      if (ending) co_return *ending;
    }
  }

 private:
  asio::awaitable<bool> send(const ServerMsg& message) {
    co_return co_await send_server_msg(channel_, socket_, message);
  }

  // The hello, then every slice of the view in slice order.
  asio::awaitable<bool> greet() {
    const ServerMsg hello = HelloMsg{kProtocolVersion, tarn_.desktop_name, assets_version(tarn_.assets)};
    const bool sent = co_await send(hello);
    if (!sent) co_return false;
    const SliceSet every_slice = SliceSet().set();
    std::shared_ptr<const StateMessages> messages = tarn_.state_messages.messages_for(last_sent_);
    co_return co_await send_slices(every_slice, std::move(messages));
  }

  // The chosen slices' state messages, in slice order, as written once for
  // every session.
  asio::awaitable<bool> send_slices(SliceSet slices, std::shared_ptr<const StateMessages> messages) {
    for (std::size_t index = 0; index < kSliceCount; ++index) {
      if (!slices[index]) continue;
      const bool sent = co_await send_message_text(channel_, socket_, messages->text(index));
      if (!sent) co_return false;
    }
    co_return true;
  }

  asio::awaitable<Ending> handle(SessionSources& sources, SessionEvent event) {
    if (auto* item = std::get_if<IncomingItem>(&event)) co_return co_await on_incoming(sources, std::move(item->frame));
    if (std::holds_alternative<ViewChanged>(event)) co_return co_await on_view_changed();
    if (auto* outcome = std::get_if<CommandOutcome>(&event)) co_return co_await on_command_finished(*outcome);
    if (std::holds_alternative<HeartbeatTick>(event)) co_return co_await on_heartbeat();
    co_return kDeviceRevoked;
  }

  asio::awaitable<Ending> on_incoming(SessionSources& sources, std::optional<InboundFrame> item) {
    // Whatever arrives, even a pong, shows that the device is still there.
    last_frame_at_ = IntervalClock::now();
    if (!item) co_return kClosedByDevice;
    switch (item->kind) {
      case InboundFrame::Kind::Alive:
        co_return std::nullopt;
      case InboundFrame::Kind::Text:
        co_return kProtocolError;
      case InboundFrame::Kind::Binary:
        break;
    }
    auto message = channel_.decrypt_frame(item->bytes);
    if (!message) {
      logger()->debug("undecryptable frame: {}", message.error().to_string());
      co_return kDecryptionFailed;
    }
    if (!*message) co_return std::nullopt;  // more chunks of it are due
    co_return co_await on_message(sources, as_text(**message));
  }

  asio::awaitable<Ending> on_message(SessionSources& sources, std::string_view text) {
    DeviceMessage message = read_device_message(text);
    if (auto* command = std::get_if<ClientMsg>(&message)) {
      // The loop goes on at once; the result comes back through the channel.
      const asio::any_io_executor executor = co_await asio::this_coro::executor;
      asio::co_spawn(executor, run_command_task(tarn_.core, sources.result_sender(), command->id, std::move(command->cmd)),
                     asio::detached);
      co_return std::nullopt;
    }
    if (auto* unsupported = std::get_if<UnsupportedMessage>(&message)) {
      logger()->info("unsupported command {}: {}", unsupported->id, unsupported->error);
      const ServerMsg answer = unsupported_result(unsupported->id);
      const bool sent = co_await send(answer);
      co_return sent ? Ending() : Ending(kSendFailed);
    }
    logger()->debug("bad client message: {}", std::get<ProtocolViolation>(message).error);
    co_return kProtocolError;
  }

  asio::awaitable<Ending> on_view_changed() {
    if (view_.is_closed()) co_return kShuttingDown;
    // Views published while the session was busy are skipped; comparing with
    // what the device was sent last still sends every part that differs.
    auto latest = view_.borrow_and_update();
    std::shared_ptr<const StateMessages> messages = tarn_.state_messages.messages_for(latest);
    const SliceSet changed = messages->changed_since(*last_sent_);
    last_sent_ = std::move(latest);
    const bool sent = co_await send_slices(changed, std::move(messages));
    co_return sent ? Ending() : Ending(kSendFailed);
  }

  asio::awaitable<Ending> on_command_finished(CommandOutcome& outcome) {
    const ServerMsg answer = ResultMsg{outcome.id, std::move(outcome.result)};
    const bool sent = co_await send(answer);
    co_return sent ? Ending() : Ending(kSendFailed);
  }

  asio::awaitable<Ending> on_heartbeat() {
    if (device_went_quiet(last_frame_at_, IntervalClock::now(), tarn_.timings.silence_limit)) {
      co_return kDeviceStoppedResponding;
    }
    const ServerMsg heartbeat = HeartbeatMsg{};
    const bool sent = co_await send(heartbeat);
    if (!sent) co_return kSendFailed;
    const bool pinged = co_await send_ping(socket_);
    co_return pinged ? Ending() : Ending(kSendFailed);
  }

  const Tarn& tarn_;
  Socket& socket_;
  crypto::NoiseChannel& channel_;
  tarn::WatchReceiver<core::State> view_;
  tarn::WatchReceiver<core::State>::Value last_sent_;
  IntervalClock::time_point last_frame_at_;
};

}  // namespace

// One coroutine frame from the handshake to the close frame: it stays alive
// for the whole session, so nothing else wraps it.
asio::awaitable<void> run_device_session(std::shared_ptr<Tarn> shared, Socket socket, BlockingExecutor blocking) {
  try {
    Tarn& tarn = *shared;
    auto authenticated = co_await authenticate_device(tarn, socket);
    if (!authenticated) {
      // Before registration a refusal is only a close frame; an answer that
      // could not even be queued leaves the pump to end the connection.
      const std::optional<CloseReason> close = authenticated.error().close;
      if (close) co_await close_socket(std::move(socket), close->code, std::string(close->reason));
      co_return;
    }
    const Device& device = authenticated->device;
    authenticated->channel.limit_incoming(kMaxDeviceMessage);
    logger()->info("device {} ({}) connected", device.name, device.id);
    // The save waits for the disk; this thread serves other connections.
    auto touch = [&tarn, id = device.id] { tarn.devices->touch(id); };
    co_await run_blocking(blocking, std::move(touch));
    auto registered = tarn.sessions.register_session(device.id);
    Registration registration(tarn.sessions, registered.first);

    Streaming streaming(tarn, socket, authenticated->channel);
    const CloseReason ending = co_await streaming.run(std::move(registered.second));
    registration.end();
    logger()->info("device {} ({}) disconnected: {}", device.name, device.id, ending.reason);
    co_await close_socket(std::move(socket), ending.code, std::string(ending.reason));
  } catch (const std::exception& failure) {
    // Nothing of a session may escape into the worker; the socket is dropped
    // with the session, so the device sees the connection end.
    logger()->error("device session failed: {}", failure.what());
  }
}

}  // namespace tarn::server
