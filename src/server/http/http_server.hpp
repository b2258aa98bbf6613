// The device server's HTTP layer: one acceptor, and two workers that each run
// their connections on an event loop of their own with a small pool for
// blocking file reads. Accepted connections go to the workers in turn.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/ip/address.hpp>

#include "common/result.hpp"
#include "common/runtime.hpp"
#include "server/http/connection_limits.hpp"
#include "server/tarn.hpp"

namespace tarn::server {

class HttpServer {
 public:
  // Listens on the first of `ports` that can be bound at `bind`, logging INFO
  // "port {} unavailable: {}" for each that cannot; the last bind error's
  // text when none can. The workers start at once; nothing is accepted until
  // run_acceptor. Raises the process's descriptor limit when `limits` leave
  // the total to it.
  static Result<std::shared_ptr<HttpServer>, std::string> bind(std::shared_ptr<Tarn> tarn,
                                                                const boost::asio::ip::address& bind,
                                                                const std::vector<std::uint16_t>& ports,
                                                                const ConnectionLimits& limits = {});

  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  boost::asio::ip::address local_address() const;
  std::uint16_t local_port() const;

  // The event loop that run_acceptor runs, for tasks that belong on the
  // acceptor's thread beside it (the relay client). They end with the loop
  // when the server stops; what they left pending is destroyed with the server.
  boost::asio::any_io_executor acceptor_executor() const;

  // A worker's blocking pool, for the file work (the device store's saves) of
  // sessions that run beside the acceptor.
  BlockingExecutor blocking_executor() const;

  // Accepts connections on the calling thread until stop.
  void run_acceptor();

  // Stops accepting, lets requests in progress finish for a short grace
  // period, then ends every connection's work, WebSocket sessions included.
  // Returns within two seconds. Call it from any thread but the acceptor's.
  void stop();

 private:
  struct Impl;
  explicit HttpServer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace tarn::server
