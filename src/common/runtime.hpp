// The async runtime: an io_context served by worker threads, for coroutines;
// a context served by one thread of its own, for a pipeline that must not
// move between threads; and a pool of threads for blocking calls (process
// enumeration, file access).
#pragma once

#include <cstddef>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace tarn {

using BlockingExecutor = boost::asio::thread_pool::executor_type;

class Runtime {
 public:
  explicit Runtime(std::size_t worker_threads = 2, std::size_t blocking_threads = 4);
  ~Runtime();

  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  boost::asio::any_io_executor executor() { return io_.get_executor(); }
  // Everything posted here runs on the same one thread. A strand of
  // `executor()` serialises too, but hands its work from worker to worker,
  // and each hand-over wakes a thread and leaves the data in another core's
  // cache.
  boost::asio::any_io_executor serial_executor() { return serial_.get_executor(); }
  BlockingExecutor blocking_executor() { return blocking_.get_executor(); }

  // Stops every thread; unfinished coroutines are destroyed with the runtime.
  void stop();

 private:
  // Work pending on one context may hold objects of another (a task on the
  // workers keeps a client whose pooled connections belong to the serial
  // context), so no context may go while another still holds work: these
  // let the teardown destroy every context's pending work first.
  class Context : public boost::asio::io_context {
   public:
    using boost::asio::io_context::io_context;
    using boost::asio::execution_context::shutdown;
  };
  class Pool : public boost::asio::thread_pool {
   public:
    using boost::asio::thread_pool::thread_pool;
    using boost::asio::execution_context::shutdown;
  };

  Context io_;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_;
  // Told that one thread runs it, so that it takes no locks it does not need.
  Context serial_{1};
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> serial_work_;
  Pool blocking_;
  std::vector<std::thread> workers_;
  std::thread serial_thread_;
};

// Runs a blocking function on the blocking pool; the awaiting coroutine
// resumes on its own executor with the function's result.
template <class Function>
boost::asio::awaitable<std::invoke_result_t<Function>> run_blocking(BlockingExecutor pool, Function function) {
  // Named before the co_await: GCC 12 miscompiles capturing lambdas built
  // inside a co_await expression.
  auto task = [function = std::move(function)]() mutable -> boost::asio::awaitable<std::invoke_result_t<Function>> {
    co_return function();
  };
  co_return co_await boost::asio::co_spawn(pool, std::move(task), boost::asio::use_awaitable);
}

}  // namespace tarn
