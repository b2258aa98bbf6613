// Event loops of one thread each, handed out in turn: the client side of the
// session benchmarks and their plain WebSocket server.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

namespace tarn::bench {

class IoThreads {
 public:
  // `on_start` runs first on each thread (to label its allocations, say).
  explicit IoThreads(std::size_t count, std::function<void()> on_start = [] {}) {
    for (std::size_t i = 0; i < count; ++i) {
      auto& io = *contexts_.emplace_back(std::make_unique<boost::asio::io_context>(1));
      guards_.emplace_back(io.get_executor());
      threads_.emplace_back([&io, on_start] {
        on_start();
        io.run();
      });
    }
  }
  ~IoThreads() { stop(); }
  IoThreads(const IoThreads&) = delete;
  IoThreads& operator=(const IoThreads&) = delete;

  boost::asio::io_context& next() { return *contexts_[next_++ % contexts_.size()]; }

  // Stops every loop where it is and joins its thread; the work still queued
  // is dropped with the loops.
  void stop() {
    for (auto& io : contexts_) io->stop();
    for (auto& thread : threads_) {
      if (thread.joinable()) thread.join();
    }
  }

 private:
  std::vector<std::unique_ptr<boost::asio::io_context>> contexts_;
  std::vector<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> guards_;
  std::vector<std::thread> threads_;
  std::atomic<std::size_t> next_ = 0;
};

}  // namespace tarn::bench
