// Worker threads of the async runtime.
#include "common/runtime.hpp"

namespace tarn {

Runtime::Runtime(std::size_t worker_threads, std::size_t blocking_threads)
    : work_(io_.get_executor()), serial_work_(serial_.get_executor()), blocking_(blocking_threads) {
  workers_.reserve(worker_threads);
  for (std::size_t i = 0; i < worker_threads; ++i) workers_.emplace_back([this] { io_.run(); });
  serial_thread_ = std::thread([this] { serial_.run(); });
}

Runtime::~Runtime() {
  stop();
  // Every thread has ended; now the unfinished work of every context is
  // destroyed while all of them still exist. What it frees on a context
  // already shut down is let go without being run; what it cancels on
  // another is destroyed with that one's queue in turn.
  io_.shutdown();
  serial_.shutdown();
  blocking_.shutdown();
}

void Runtime::stop() {
  work_.reset();
  serial_work_.reset();
  io_.stop();
  serial_.stop();
  blocking_.stop();
  for (auto& worker : workers_) {
    if (worker.joinable()) worker.join();
  }
  if (serial_thread_.joinable()) serial_thread_.join();
  blocking_.join();
}

}  // namespace tarn
