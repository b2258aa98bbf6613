/*
 * Checks how many connections a given number of descriptors allows, and that places are counted
 * both per address and in total. A place is held for as long as its slot lives.
 */
#include "server/http/connection_limits.hpp"

#include <vector>

#include <gtest/gtest.h>

namespace tarn::server {
namespace {

namespace asio = boost::asio;

TEST(ConnectionCap, KeepsDescriptorsForEverythingElse) {
  struct Case {
    std::size_t descriptors;
    std::size_t cap;
  };
  // The values fit the larger of n - 256 and n / 2, kept between 1 and 16384: 600 gives 344, while
  // 500 gives 250 because 244 is less than half.
  const Case cases[] = {{1024, 768}, {524288, 16384}, {600, 344}, {500, 250}, {1, 1}};
  for (const Case& c : cases) EXPECT_EQ(connection_cap_for(c.descriptors), c.cap) << c.descriptors;
}

TEST(ConnectionAdmission, EachAddressAndTheWholeHaveTheirCaps) {
  // Two places per address and three in all, so the third address is refused by the total although
  // it holds none itself.
  auto admission = std::make_shared<ConnectionAdmission>(2, 3);
  const auto first = asio::ip::make_address("192.168.1.20");
  const auto second = asio::ip::make_address("192.168.1.21");
  std::vector<std::optional<ConnectionSlot>> slots;
  for (int i = 0; i < 2; ++i) slots.push_back(admission->admit(first));
  ASSERT_TRUE(slots[0] && slots[1]);
  EXPECT_FALSE(admission->admit(first)) << "the address is at its cap";
  slots.push_back(admission->admit(second));
  ASSERT_TRUE(slots[2]);
  EXPECT_FALSE(admission->admit(asio::ip::make_address("192.168.1.22"))) << "the server is at its cap";
  EXPECT_EQ(admission->held(), 3u);

  slots[0].reset();
  EXPECT_EQ(admission->held(), 2u);
  EXPECT_TRUE(admission->admit(first)) << "a freed place is taken again";
  EXPECT_EQ(admission->held(), 2u) << "and freed with its slot";
}

}  // namespace
}  // namespace tarn::server
