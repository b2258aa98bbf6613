/*
 * Runs the server on a thread of its own and hands the caller a RunningServer to steer it by.
 * start_server builds the shared Tarn state, starts the thread and blocks until a promise tells it
 * that a port is bound or why not. The thread then accepts connections until stop_server, which
 * the handle's destructor calls before joining. Meanwhile the handle's methods work on the same
 * Tarn from the caller's thread.
 */
#include "server/server.hpp"

#include <future>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "common/log.hpp"
#include "server/http/http_server.hpp"
#include "server/http/lan_address.hpp"
#include "server/http/thread_name.hpp"
#include "server/relay/relay_client.hpp"

namespace tarn::server {
namespace {

namespace asio = boost::asio;

// What a successful start hands back. The server is shared: the thread needs it to accept, the
// handle to stop it.
struct Started {
  std::shared_ptr<HttpServer> http;
};
using StartReport = Result<Started, ServerError>;

// What the server thread starts beside the acceptor when a relay is configured.
struct RelayStart {
  std::optional<std::string> url;
  RelayOptions options;
  WatchSender<RelayStatus> status;
};

// The server thread: binds, reports, starts the relay client when a relay is
// configured, then accepts until the server stops. The relay client and its
// sessions run on this thread too and end with it.
void run_server_thread(std::promise<StartReport> report, std::vector<std::uint16_t> ports,
                       std::shared_ptr<Tarn> tarn, asio::ip::address bind, ConnectionLimits limits,
                       RelayStart relay) {
  set_current_thread_name("tarn-server");
  // Declared outside the try block because it is used after it.
  std::shared_ptr<HttpServer> http;
  try {
    // `tarn` is not moved here, as the relay client still needs it further down.
    auto bound = HttpServer::bind(tarn, bind, ports, limits);
    if (!bound) {
      // Reported as a value, so the caller gets the bind error itself and not just the news that
      // the thread ended.
      report.set_value(ServerError{std::move(bound.error())});
      return;
    }
    http = std::move(*bound);
  } catch (const std::exception& e) {
    // Dropping the promise unset tells start_server that the thread ended.
    log::get("tarn_server")->warn("server thread failed: {}", e.what());
    return;
  }
  // Must come before run_acceptor, which returns only when the server stops; start_server would
  // wait all that time. The port is bound by now, so the caller can ask for it.
  report.set_value(Started{http});
  if (relay.url) {
    // The last use of these values on this thread, so they are moved out.
    spawn_relay_client(http->acceptor_executor(), http->blocking_executor(), std::move(*relay.url), std::move(tarn),
                       std::move(relay.options), std::move(relay.status));
  }
  http->run_acceptor();
}

}  // namespace

RunningServer::RunningServer(std::shared_ptr<HttpServer> http, std::thread thread, std::shared_ptr<Tarn> tarn,
                             WatchReceiver<RelayStatus> relay_status, asio::ip::address local_ip, std::uint16_t port,
                             asio::ip::address lan_ip)
    : http_(std::move(http)),
      thread_(std::move(thread)),
      tarn_(std::move(tarn)),
      relay_status_(std::move(relay_status)),
      local_ip_(local_ip),
      port_(port),
      lan_ip_(lan_ip) {}

// Leaves the source with a null server and a thread that is not joinable, so its destructor
// neither stops nor joins anything.
RunningServer::RunningServer(RunningServer&&) noexcept = default;

RunningServer::~RunningServer() {
  // Stopping comes first: the thread leaves run_acceptor only after a stop, and the join would
  // otherwise block for good.
  stop_server();
  if (thread_.joinable()) thread_.join();
}

std::string RunningServer::local_addr() const { return socket_address_text(local_ip_, port_); }

std::string RunningServer::lan_url() const { return "http://" + socket_address_text(lan_ip_, port_); }

Result<PairingOffer, ServerError> RunningServer::open_pairing() { return open_pairing_for(kPairingTtl); }

Result<PairingOffer, ServerError> RunningServer::open_pairing_for(std::chrono::seconds ttl) {
  auto code = tarn_->pairing.show_code(ttl);
  if (!code) return ServerError{code.error().to_string()};
  // The code sits in the URL's fragment, which a browser keeps to itself and does not send with
  // the request.
  return PairingOffer{*code, fmt::format("{}/#pair={}", lan_url(), *code), ttl};
}

void RunningServer::hide_pairing_code() { tarn_->pairing.clear_code(); }

WatchReceiver<PairingState> RunningServer::subscribe_pairing() const { return tarn_->pairing.subscribe(); }

WatchReceiver<RelayStatus> RunningServer::relay_status() const { return relay_status_; }

std::vector<Device> RunningServer::list_devices() const { return tarn_->devices->list(); }

std::size_t RunningServer::live_session_count() const { return tarn_->sessions.live_session_count(); }

Result<bool, StoreError> RunningServer::revoke_device(const std::string& id) {
  auto removed = tarn_->devices->remove(id);
  // When the store fails, the device is still registered, so its sessions are left running.
  if (!removed) return removed.error();
  // After the removal, so that the sessions are closed once the device is off the list. This also
  // runs when `id` was not found; the result is then false and nothing is logged.
  const std::size_t closed = tarn_->sessions.close_device_sessions(id);
  if (*removed) log::get("tarn_server")->info("revoked device {} ({} live session(s) closed)", id, closed);
  return *removed;
}

void RunningServer::stop_server() {
  // Null only in a handle that was moved from. This does not wait for the thread; the destructor
  // does.
  if (http_) http_->stop();
}

Result<RunningServer, ServerError> start_server(ServerConfig config, std::unique_ptr<DeviceStore> devices,
                                                std::shared_ptr<const CoreLink> core, assets::AssetCache assets) {
  auto tarn = std::make_shared<Tarn>(std::move(devices), std::move(config.desktop_name), std::move(config.web_dir),
                                     std::move(core), std::move(assets), config.timings);
  std::vector<std::uint16_t> ports = candidate_ports(config.port);
  // Checked before the thread exists, so there is nothing to join on this way out.
  if (ports.empty()) return ServerError{"no port to bind"};

  // The relay client, when it runs, is the status's only writer.
  WatchSender<RelayStatus> relay_status(std::make_shared<const RelayStatus>(
      RelayStatus{std::nullopt, config.relay_url.has_value(), false}));
  // Subscribed before the sender moves to the server thread. The handle thus has a status to show
  // even without a relay: not configured, not connected.
  WatchReceiver<RelayStatus> relay_status_receiver = relay_status.subscribe();
  RelayStart relay{std::move(config.relay_url), std::move(config.relay), std::move(relay_status)};

  std::promise<StartReport> report;
  // The future must be taken before the promise is moved into the thread.
  std::future<StartReport> reported = report.get_future();
  std::thread thread;
  try {
    thread = std::thread(run_server_thread, std::move(report), std::move(ports), tarn, config.bind,
                         config.connection_limits, std::move(relay));
  } catch (const std::system_error& e) {
    // The system refused a new thread; the caller sees this as an ordinary start error.
    return ServerError{e.what()};
  }
  // Stands unless the thread reports. A promise destroyed unset makes get() throw, the catch
  // swallows that, and this text is what the caller receives.
  StartReport started = ServerError{"server thread exited"};
  try {
    started = reported.get();
  } catch (const std::future_error&) {
    // The thread ended without reporting.
  }
  if (!started) {
    // Destroying a joinable std::thread ends the process, so the finished thread is joined before
    // returning.
    thread.join();
    return started.error();
  }

  const std::shared_ptr<HttpServer>& http = started->http;
  const asio::ip::address lan_ip = lan_ip_for(config.bind);
  // Read from the server, since the port bound may be any of the candidates.
  const std::uint16_t port = http->local_port();
  log::get("tarn_server")->info("Tarn listening on {} (LAN: http://{})", socket_address_text(http->local_address(), port),
                                socket_address_text(lan_ip, port));
  return RunningServer(http, std::move(thread), std::move(tarn), std::move(relay_status_receiver),
                       http->local_address(), port, lan_ip);
}

}  // namespace tarn::server
