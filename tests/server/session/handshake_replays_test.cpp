// The memory of recent handshake keys: a key is new once, and the oldest is
// forgotten when the memory is full.
#include "server/session/handshake_replays.hpp"

#include <gtest/gtest.h>

namespace tarn::server {
namespace {

crypto::PublicKey key_of(std::uint8_t fill) {
  crypto::PublicKey key{};
  key.fill(fill);
  return key;
}

TEST(HandshakeReplays, AKeyIsNewOnceUntilTheMemoryForgetsIt) {
  HandshakeReplays replays(3);
  struct Step {
    std::uint8_t key;
    bool first_use;
  };
  const Step steps[] = {
      {1, true}, {1, false}, {2, true}, {3, true}, {1, false},  // three held
      {4, true},                                                 // 1 forgotten
      {2, false}, {1, true},                                     // 2 forgotten
      {2, true}, {4, false}, {3, true},
  };
  for (const Step& step : steps) EXPECT_EQ(replays.first_use(key_of(step.key)), step.first_use) << int(step.key);
}

}  // namespace
}  // namespace tarn::server
