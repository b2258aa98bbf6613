// The waiting operation's record, as the channel, the watch and the one-shot
// reply store and move it.
#include "common/async_waiter.hpp"

#include <vector>

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/bind_executor.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

namespace tarn::async_detail {
namespace {

namespace asio = boost::asio;
using Signature = void(error_code);

// Waiters shift by assignment inside their containers: the one assigned to
// must take the handler over, keep hearing the handler's cancellation, and
// complete it exactly once.
TEST(AsyncWaiter, AssignmentTakesTheHandlerOverWithItsCancellation) {
  asio::io_context io;
  asio::cancellation_signal signal;
  std::vector<error_code> ends;
  auto done = [&ends](error_code error) { ends.push_back(error); };
  Waiter<Signature> source =
      make_waiter<Signature>(7, asio::bind_cancellation_slot(signal.slot(), asio::bind_executor(io, done)));
  Waiter<Signature> target;
  target = std::move(source);
  EXPECT_EQ(target.id, 7u);
  EXPECT_TRUE(source.handler == nullptr) << "the source gives its handler up";

  bool heard = false;
  ASSERT_TRUE(target.slot.is_connected());
  target.slot.assign([&heard](asio::cancellation_type) { heard = true; });
  signal.emit(asio::cancellation_type::terminal);
  EXPECT_TRUE(heard) << "the handler's cancellation still reaches the waiter";

  complete(std::move(target), error_code{});
  io.run();
  EXPECT_EQ(ends, std::vector<error_code>{error_code{}});
}

}  // namespace
}  // namespace tarn::async_detail
