// Serves the window's embedded files over HTTP on 127.0.0.1, answered exactly
// as the window's URI scheme answers them (path rules, content types, the
// security policy), for the page's browser tests. Prints "port <n>" on its
// first line and runs until its standard input closes.
#include <iostream>
#include <string_view>
#include <thread>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

#include "desktop/framework/embedded_assets.hpp"
#include "desktop/window_files.hpp"

namespace asio = boost::asio;
namespace http = boost::beast::http;
using asio::ip::tcp;
using tarn::framework::EmbeddedAssets;

namespace {

constexpr auto kUseTuple = asio::as_tuple(asio::use_awaitable);

asio::awaitable<void> serve_connection(tcp::socket socket, const EmbeddedAssets& assets) {
  boost::beast::flat_buffer buffer;
  for (;;) {
    http::request<http::empty_body> request;
    auto [read_error, read] = co_await http::async_read(socket, buffer, request, kUseTuple);
    if (read_error) co_return;

    const std::string_view target(request.target().data(), request.target().size());
    auto answer = tarn::framework::serve_window_file(assets, tarn::desktop::kWindowContentSecurityPolicy,
                                                              target);
    http::response<http::string_body> response(static_cast<http::status>(answer.status), request.version());
    response.set(http::field::content_type, answer.mime);
    response.set(http::field::cache_control, "no-store");
    for (const auto& [name, value] : answer.headers) response.set(name, value);
    response.body() = std::move(answer.body);
    response.keep_alive(request.keep_alive());
    response.prepare_payload();

    auto [write_error, written] = co_await http::async_write(socket, response, kUseTuple);
    if (write_error || !response.keep_alive()) co_return;
  }
}

asio::awaitable<void> accept_connections(tcp::acceptor& acceptor, const EmbeddedAssets& assets) {
  for (;;) {
    auto [error, socket] = co_await acceptor.async_accept(kUseTuple);
    if (error) co_return;
    asio::co_spawn(acceptor.get_executor(), serve_connection(std::move(socket), assets), asio::detached);
  }
}

}  // namespace

int main() {
  const EmbeddedAssets assets(tarn::desktop::window_files());
  asio::io_context io;
  tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  std::cout << "port " << acceptor.local_endpoint().port() << std::endl;

  asio::co_spawn(io, accept_connections(acceptor, assets), asio::detached);
  // The test holds our standard input; when it ends, so do we.
  std::thread watch_input([&io] {
    while (std::cin.get() != std::char_traits<char>::eof()) {
    }
    io.stop();
  });
  io.run();
  watch_input.join();
  return 0;
}
