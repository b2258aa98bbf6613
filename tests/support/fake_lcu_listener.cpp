// The fake League client's listener: the server's thread, listening and
// accepting, the TLS handshake of each connection, and stopping.
#include <cstdio>
#include <exception>

#include <openssl/evp.h>
#include <openssl/ssl.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/string.hpp>

#include "support/fake_lcu_server.hpp"

namespace tarn::testing {
namespace {

using tcp = asio::ip::tcp;

// Owns the server's thread and the life of each connection. listen() opens the acceptor and spawns
// accept_loop, which spawns one serve() coroutine per socket; that does the TLS handshake if
// enabled and passes the stream to serve_http. Each connection registers a link, through which
// close_everything can end it at whatever point it is suspended. Apart from construction and the
// final join, this work runs on the server's thread, so its members need no lock.
constexpr auto kUseTuple = asio::as_tuple(asio::use_awaitable);

std::string basic_authorization(const std::string& token) {
  const std::string credentials = "riot:" + token;
  // Base64 turns each started group of three bytes into four characters, and EVP_EncodeBlock adds
  // a terminating zero. For 8 bytes that is 4 * (10 / 3) + 1 = 13; the call returns 12, and the
  // resize drops the zero.
  std::string encoded(4 * ((credentials.size() + 2) / 3) + 1, '\0');
  const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded.data()),
                                     reinterpret_cast<const unsigned char*>(credentials.data()),
                                     static_cast<int>(credentials.size()));
  encoded.resize(static_cast<std::size_t>(length));
  return "Basic " + encoded;
}

}  // namespace

void fake_lcu::report_failure(std::exception_ptr failure) {
  // co_spawn calls this on normal completion too, with a null pointer.
  if (!failure) return;
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& ex) {
    std::fprintf(stderr, "fake League client: %s\n", ex.what());
  }
}

std::optional<std::string> ReceivedRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (beast::iequals(key, name)) return value;
  }
  return std::nullopt;
}

FakeLcu::Server::Server(FakeLcu& owner, const PemIdentity& identity) : owner(owner) {
  tls.use_certificate_chain(asio::buffer(identity.certificate_pem));
  tls.use_private_key(asio::buffer(identity.private_key_pem), asio::ssl::context::pem);
  if (owner.options_.token) expected_authorization = basic_authorization(*owner.options_.token);
  // Started last, because the thread uses the TLS context and authorization set above. The work
  // guard keeps run() from returning while nothing is pending.
  thread = std::thread([this] { io.run(); });
}

FakeLcu::Server::~Server() {
  // Must come before io.stop(): run_here waits for a posted function, which a stopped context
  // would not run.
  run_here([this] { close_everything(); });
  work.reset();
  io.stop();
  thread.join();
}

std::uint16_t FakeLcu::Server::listen(std::uint16_t port) {
  auto listener = std::make_shared<tcp::acceptor>(io);
  const tcp::endpoint endpoint(asio::ip::address_v4::loopback(), port);
  listener->open(endpoint.protocol());
  // Lets start() bind the same port again while connections from before stop() linger in
  // TIME_WAIT.
  listener->set_option(tcp::acceptor::reuse_address(true));
  listener->bind(endpoint);
  listener->listen();
  // Shared with accept_loop, so the acceptor survives the reset in close_everything until the loop
  // has seen its accept fail.
  acceptor = listener;
  asio::co_spawn(io, accept_loop(listener), fake_lcu::report_failure);
  // Reports the real port when 0 was asked for.
  return listener->local_endpoint().port();
}

void FakeLcu::Server::close_everything() {
  if (acceptor) acceptor->close();
  acceptor.reset();
  for (const auto& weak : links) {
    // The connection's coroutines own the link, so one that has finished simply fails to lock.
    if (auto link = weak.lock()) link->close();
  }
  links.clear();
}

bool FakeLcu::Server::authorized(const ReceivedRequest& request) const {
  // Without a token every request passes. Otherwise a missing header is an empty optional, which
  // does not equal the expected value.
  return !expected_authorization || request.header("Authorization") == expected_authorization;
}

asio::awaitable<void> FakeLcu::Server::accept_loop(std::shared_ptr<tcp::acceptor> listener) {
  for (;;) {
    auto [error, socket] = co_await listener->async_accept(kUseTuple);
    if (error) co_return;
    // A real server answers without waiting for the peer's acknowledgements;
    // Nagle's algorithm would hold the tail of every large event back until
    // the client's delayed ACK, adding tens of milliseconds to an event.
    boost::system::error_code ignored;
    socket.set_option(tcp::no_delay(true), ignored);
    // Counted before the handshake, so a client that rejects the certificate adds to connections()
    // but not to handshakes().
    owner.update([&] { ++owner.connections_; });
    asio::co_spawn(io, serve(std::move(socket)), fake_lcu::report_failure);
  }
}

std::shared_ptr<FakeLcu::Server::Link> FakeLcu::Server::open_link() {
  // Drops links of ended connections, so the list does not grow with each one accepted.
  std::erase_if(links, [](const std::weak_ptr<Link>& link) { return link.expired(); });
  auto link = std::make_shared<Link>(io.get_executor());
  links.push_back(link);
  return link;
}

asio::awaitable<void> FakeLcu::Server::serve(tcp::socket socket) {
  auto link = open_link();
  if (!owner.options_.tls) {
    auto stream = std::make_shared<fake_lcu::PlainStream>(std::move(socket));
    link->close_socket = fake_lcu::closer(stream);
    co_await serve_http(stream, link);
    co_return;
  }
  auto stream = std::make_shared<fake_lcu::TlsStream>(beast::tcp_stream(std::move(socket)), tls);
  // Set before the handshake suspends, so stop() can also end a client that never finishes it.
  link->close_socket = fake_lcu::closer(stream);
  auto [error] = co_await stream->async_handshake(asio::ssl::stream_base::server, kUseTuple);
  if (error) co_return;
  const char* server_name = SSL_get_servername(stream->native_handle(), TLSEXT_NAMETYPE_host_name);
  // Both change in one update, so there is one name per handshake; a client that indicated none
  // adds an empty string.
  owner.update([&] {
    ++owner.handshakes_;
    owner.server_names_.emplace_back(server_name ? server_name : "");
  });
  co_await serve_http(stream, link);
}

}  // namespace tarn::testing
