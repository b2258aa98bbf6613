// The raw peers: one io_context on one thread, an accept loop, and per
// connection the test's script over a plain socket or an OpenSSL stream.
#include "support/raw_peer.hpp"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <exception>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/asio/write.hpp>

#include "support/test_certs.hpp"

namespace tarn::testing {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

// Runs scripted loopback connections and builds the protocol bytes that scripts exchange. The
// constructor binds a port and starts a thread running the io_context; the accept loop then spawns
// one coroutine per connection, which performs the TLS handshake if asked and hands the connection
// to the script. I/O errors come back as values through kUseTuple, so a script sees an empty or
// short result instead of an exception. Destruction closes the sockets on that same thread before
// stopping and joining it. The free functions at the end are independent of the peer and work on
// strings alone.
constexpr auto kUseTuple = asio::as_tuple(asio::use_awaitable);
constexpr std::string_view kWebSocketGuid = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";

// Completion handler of the spawned coroutines. The pointer is null after a normal finish; an
// exception escaping a script is printed here and ends only that connection, not the thread.
void report_failure(std::exception_ptr failure) {
  if (!failure) return;
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& ex) {
    std::fprintf(stderr, "raw peer: %s\n", ex.what());
  }
}

std::string lower(std::string_view text) {
  std::string lowered(text);
  std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lowered;
}

// Scripts' I/O over one stream type: tcp::socket or ssl::stream<tcp::socket>.
template <class Stream>
class StreamConnection final : public RawConnection {
 public:
  explicit StreamConnection(Stream stream) : stream_(std::move(stream)) {}

  Stream& stream() { return stream_; }

  asio::awaitable<std::string> read_until(std::string delimiter) override {
    // One read may fetch bytes beyond the delimiter. They stay in pending_ for the next read,
    // while length counts only up to and including the delimiter.
    auto [error, length] = co_await asio::async_read_until(stream_, asio::dynamic_buffer(pending_), delimiter, kUseTuple);
    if (error) co_return std::string();
    std::string line = pending_.substr(0, length);
    pending_.erase(0, length);
    co_return line;
  }

  asio::awaitable<std::string> read_exactly(std::size_t count) override {
    // Earlier reads may have left bytes behind, so only the shortfall is requested: with 3 pending
    // and a count of 10, 7 more are read.
    if (pending_.size() < count) {
      // Whatever came before an error is given as it is.
      co_await asio::async_read(stream_, asio::dynamic_buffer(pending_), asio::transfer_exactly(count - pending_.size()),
                                kUseTuple);
    }
    std::string bytes = pending_.substr(0, std::min(count, pending_.size()));
    pending_.erase(0, bytes.size());
    co_return bytes;
  }

  // The bytes are taken by value so that they live in the coroutine frame until the asynchronous
  // write finishes.
  asio::awaitable<bool> write(std::string bytes) override {
    auto [error, written] = co_await asio::async_write(stream_, asio::buffer(bytes), kUseTuple);
    co_return !error;
  }

  asio::awaitable<void> drain() override {
    char chunk[4096];
    for (;;) {
      auto [error, read] = co_await stream_.async_read_some(asio::buffer(chunk), kUseTuple);
      if (error) co_return;
    }
  }

  void close() override {
    boost::system::error_code ignored;
    // Closing the underlying socket also makes a read or write suspended on it complete with an
    // error, which lets a waiting script continue.
    stream_.lowest_layer().close(ignored);
  }

 private:
  Stream stream_;
  std::string pending_;
};

using PlainConnection = StreamConnection<tcp::socket>;
using TlsConnection = StreamConnection<asio::ssl::stream<tcp::socket>>;

}  // namespace

asio::awaitable<void> RawConnection::pause(std::chrono::milliseconds duration) {
  // The timer suspends only this coroutine; the thread goes on serving other connections.
  asio::steady_timer timer(co_await asio::this_coro::executor, duration);
  co_await timer.async_wait(kUseTuple);
}

struct RawPeer::Impl {
  Impl(RawScript script, RawPeerOptions options) : script(std::move(script)), options(options) {
    const PemIdentity identity = authority.issue(names_of(ServerCertificate::CommonNameOnly));
    tls.use_certificate_chain(asio::buffer(identity.certificate_pem));
    tls.use_private_key(asio::buffer(identity.private_key_pem), asio::ssl::context::pem);
    // Port 0 lets the system choose a free port, which is why the number is read back after the
    // bind.
    const tcp::endpoint endpoint(asio::ip::address_v4::loopback(), 0);
    acceptor.open(endpoint.protocol());
    acceptor.bind(endpoint);
    acceptor.listen();
    port = acceptor.local_endpoint().port();
    // Nothing runs until the thread enters io.run(). Clients may connect before that, since the
    // socket is already listening.
    asio::co_spawn(io, accept_loop(), report_failure);
    thread = std::thread([this] { io.run(); });
  }

  ~Impl() {
    // The acceptor and the open list belong to the peer's thread, so closing is posted there, and
    // get() blocks until it is done. Destroying the peer from its own script would therefore wait
    // forever.
    asio::post(io, asio::use_future([this] {
                 boost::system::error_code ignored;
                 acceptor.close(ignored);
                 for (const auto& weak : open) {
                   if (auto connection = weak.lock()) connection->close();
                 }
               })).get();
    work.reset();
    io.stop();
    thread.join();
  }

  asio::awaitable<void> accept_loop() {
    for (;;) {
      auto [error, socket] = co_await acceptor.async_accept(kUseTuple);
      if (error) co_return;
      // Counted before any handshake, so a client that rejects the certificate still counts as a
      // connection.
      ++accepted;
      // Each connection gets its own coroutine, so a script that stalls in an await doesn't hold
      // up further accepts.
      asio::co_spawn(io, serve(std::move(socket)), report_failure);
    }
  }

  asio::awaitable<void> serve(tcp::socket socket) {
    if (!options.tls) {
      auto connection = std::make_shared<PlainConnection>(std::move(socket));
      open.push_back(connection);
      // This coroutine holds the only owning pointer. When the script returns, the connection is
      // destroyed and its socket closes, so a script must not keep the reference.
      co_await script(*connection);
      co_return;
    }
    auto connection = std::make_shared<TlsConnection>(asio::ssl::stream<tcp::socket>(std::move(socket), tls));
    // Registered before the handshake so that the destructor can also close a client stalled in
    // the middle of it.
    open.push_back(connection);
    auto [error] = co_await connection->stream().async_handshake(asio::ssl::stream_base::server, kUseTuple);
    if (error) co_return;
    co_await script(*connection);
  }

  // The members ahead of io are destroyed after it. Coroutines still suspended at shutdown are
  // destroyed with io, and their frames may refer to the script and the TLS context.
  const RawScript script;
  const RawPeerOptions options;
  const TestAuthority authority;
  asio::ssl::context tls{asio::ssl::context::tls_server};
  std::uint16_t port = 0;
  std::atomic<std::size_t> accepted{0};
  // Everything below belongs to the peer's thread once it runs.
  asio::io_context io;
  // Keeps io.run() from returning if the accept loop ends and no connection is left; otherwise the
  // destructor's posted close would never run.
  asio::executor_work_guard<asio::io_context::executor_type> work{io.get_executor()};
  tcp::acceptor acceptor{io};
  // Weak pointers let finished connections go; their expired entries are skipped at shutdown.
  std::vector<std::weak_ptr<RawConnection>> open;
  std::thread thread;
};

RawPeer::RawPeer(RawScript script, RawPeerOptions options)
    : impl_(std::make_unique<Impl>(std::move(script), options)) {}

RawPeer::~RawPeer() = default;

std::uint16_t RawPeer::port() const { return impl_->port; }

std::string RawPeer::base_url() const {
  return std::string(impl_->options.tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(port());
}

const std::string& RawPeer::root_pem() const { return impl_->authority.root_pem(); }

lcu::Credentials RawPeer::credentials() const {
  lcu::Credentials credentials;
  credentials.base_url = base_url();
  credentials.token = "raw-peer-token";
  return credentials;
}

std::size_t RawPeer::connections() const { return impl_->accepted; }

bool is_websocket_upgrade(std::string_view request_head) {
  return lower(header_value(request_head, "Upgrade")) == "websocket";
}

std::string websocket_accept(std::string_view request_head) {
  // The accept value is the Base64 of the SHA-1 over the client's key, exactly as sent, followed
  // by the protocol's fixed GUID.
  const std::string key = header_value(request_head, "Sec-WebSocket-Key") + std::string(kWebSocketGuid);
  unsigned char digest[SHA_DIGEST_LENGTH];
  SHA1(reinterpret_cast<const unsigned char*>(key.data()), key.size(), digest);
  // Base64 of the 20-byte digest: 28 characters and a terminating zero.
  unsigned char accept[29];
  EVP_EncodeBlock(accept, digest, SHA_DIGEST_LENGTH);
  return "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: " +
         std::string(reinterpret_cast<const char*>(accept)) + "\r\n\r\n";
}

std::string websocket_text_frame(std::string_view text) {
  std::string frame("\x81", 1);
  // Lengths below 126 fit in the second byte. Otherwise 126 announces a 16-bit big-endian length:
  // 300 bytes give 126, 1, 44. The text must not exceed 65535 bytes, as the longer form isn't
  // written.
  if (text.size() < 126) {
    frame += static_cast<char>(text.size());
  } else {
    frame += static_cast<char>(126);
    frame += static_cast<char>((text.size() >> 8) & 0xFF);
    frame += static_cast<char>(text.size() & 0xFF);
  }
  return frame + std::string(text);
}

std::string websocket_close_frame(std::uint16_t code) {
  // The payload is the code alone, high byte first, hence the fixed length of 2: 1000 becomes 0x03
  // 0xE8.
  return std::string("\x88\x02", 2) + static_cast<char>(code >> 8) + static_cast<char>(code & 0xFF);
}

std::string http_answer(unsigned status, std::string_view body, bool keep_alive) {
  return "HTTP/1.1 " + std::to_string(status) + " Status\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nContent-Type: application/json\r\n" + (keep_alive ? "" : "Connection: close\r\n") + "\r\n" +
         std::string(body);
}

std::string header_value(std::string_view head, std::string_view name) {
  // The colon is part of the match, so "Upgrade" doesn't match "Upgrade-Insecure-Requests".
  const std::string wanted = lower(name) + ":";
  // Starting at the first line break skips the request or status line. The first matching header
  // wins.
  std::size_t line_start = head.find("\r\n");
  while (line_start != std::string_view::npos) {
    line_start += 2;
    const std::size_t line_end = head.find("\r\n", line_start);
    // On a last line without a line break, line_end is npos, so substr takes the rest and the loop
    // then ends.
    const std::string_view line = head.substr(line_start, line_end - line_start);
    if (lower(line.substr(0, wanted.size())) == wanted) {
      std::string_view value = line.substr(wanted.size());
      while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
      while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
      return std::string(value);
    }
    line_start = line_end;
  }
  return std::string();
}

}  // namespace tarn::testing
