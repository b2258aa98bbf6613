#include "desktop/framework/stack_thread.hpp"

#include <thread>

#include <gtest/gtest.h>

namespace tarn::framework {
namespace {

constexpr std::size_t kPage = 4096;

// Fills a buffer of `Bytes` on the stack, so that every page of it is used,
// and adds up one byte of each page (each holds 1 there).
template <std::size_t Bytes>
std::size_t fill_on_stack() {
  volatile unsigned char buffer[Bytes];
  for (std::size_t i = 0; i < Bytes; ++i) buffer[i] = static_cast<unsigned char>(i);
  std::size_t sum = 0;
  for (std::size_t i = 1; i < Bytes; i += kPage) sum += buffer[i];
  return sum;
}

TEST(StackThread, RunsTheJobOnAThreadWithTheStackAskedFor) {
  // More than a thread gets by default on Linux (8 MiB) and Windows (1 MiB).
  constexpr std::size_t kUsed = 12 * 1024 * 1024;
  std::thread::id ran_on;
  std::size_t sum = 0;
  const bool ran = run_with_stack(kUsed + 4 * 1024 * 1024, "tarn-stack-test", [&] {
    ran_on = std::this_thread::get_id();
    sum = fill_on_stack<kUsed>();
  });
  ASSERT_TRUE(ran);
  EXPECT_NE(ran_on, std::thread::id());
  EXPECT_NE(ran_on, std::this_thread::get_id());
  EXPECT_EQ(sum, kUsed / kPage) << "the job ran to its end before run_with_stack returned";
}

}  // namespace
}  // namespace tarn::framework
