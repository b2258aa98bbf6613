// The handshake and transport ciphers against two independent sets of
// published Noise vectors (NK, IK, XXpsk3 with 25519, ChaChaPoly, BLAKE2s):
// every message, the handshake hash and the transport messages byte for byte,
// with both roles played by our HandshakeState.
#include <gtest/gtest.h>

#include "crypto/handshake_state.hpp"
#include "test_vectors.hpp"

namespace tarn::crypto {
namespace {

using testing::hex;
using testing::public_of;
using testing::secret_of;

// Compares the full name, cipher suite included, with the three patterns under test. A name that
// matches none gives null, which run_vector asserts on before it uses the pattern.
const HandshakePattern* pattern_named(const std::string& protocol) {
  for (const HandshakePattern* pattern : {&kPatternNK, &kPatternIK, &kPatternXXpsk3}) {
    if (protocol_name(*pattern) == protocol) return pattern;
  }
  return nullptr;
}

// Builds one role's state from the fields that carry its prefix, init_ or resp_. The prologue and
// the ephemeral are read with at(), so a vector without them throws; the other keys are optional
// because the patterns need different ones. An NK initiator, for example, has no static key of its
// own.
HandshakeState party(const nlohmann::json& vector, const HandshakePattern& pattern, Role role) {
  const std::string prefix = role == Role::Initiator ? "init_" : "resp_";
  HandshakeConfig config;
  config.pattern = &pattern;
  config.role = role;
  config.prologue = hex(vector.at(prefix + "prologue"));
  // On a const json, operator[] requires the key to exist, so each optional field is tested with
  // contains first.
  if (vector.contains(prefix + "static")) config.local_static = *keypair_from_secret(secret_of(vector[prefix + "static"]));
  if (vector.contains(prefix + "remote_static")) config.remote_static = public_of(vector[prefix + "remote_static"]);
  // An empty list counts as no psk, and only the first entry is used, which is all a psk3 pattern
  // with a single psk token needs.
  if (vector.contains(prefix + "psks") && !vector[prefix + "psks"].empty()) config.psk = secret_of(vector[prefix + "psks"][0]);
  // With the ephemeral fixed in place of a random one, every handshake message is reproducible and
  // can be compared byte for byte.
  config.ephemeral = secret_of(vector.at(prefix + "ephemeral"));
  auto state = HandshakeState::create(std::move(config));
  if (!state) throw std::runtime_error(state.error().to_string());
  return std::move(*state);
}

// Returns void because the ASSERT macros need it. A failed ASSERT leaves only this function, so
// the caller's loop still goes on to the next vector.
void run_vector(const nlohmann::json& vector) {
  const std::string protocol = vector.at("protocol_name").get<std::string>();
  SCOPED_TRACE(protocol);
  const HandshakePattern* pattern = pattern_named(protocol);
  ASSERT_NE(pattern, nullptr);
  HandshakeState initiator = party(vector, *pattern, Role::Initiator);
  HandshakeState responder = party(vector, *pattern, Role::Responder);

  const auto& messages = vector.at("messages");
  // Declared outside the loop because the transport messages carry on from the same count. After
  // the three messages of XXpsk3 the first transport message has index 3, so the responder sends
  // it.
  std::size_t index = 0;
  for (; index < pattern->messages.size(); ++index) {
    SCOPED_TRACE("handshake message " + std::to_string(index));
    HandshakeState& sender = index % 2 == 0 ? initiator : responder;
    HandshakeState& receiver = index % 2 == 0 ? responder : initiator;
    const auto written = sender.write_message(hex(messages[index]["payload"]));
    ASSERT_TRUE(written) << written.error().to_string();
    EXPECT_EQ(*written, hex(messages[index]["ciphertext"]));
    const auto read = receiver.read_message(*written);
    ASSERT_TRUE(read) << read.error().to_string();
    EXPECT_EQ(*read, hex(messages[index]["payload"]));
  }
  ASSERT_TRUE(initiator.is_finished() && responder.is_finished());
  EXPECT_EQ(initiator.handshake_hash(), responder.handshake_hash());
  // The hash is optional in a vector; without it the two roles are still held to the same value by
  // the line above.
  if (vector.contains("handshake_hash")) EXPECT_EQ(Bytes(initiator.handshake_hash().begin(), initiator.handshake_hash().end()), hex(vector["handshake_hash"]));

  auto initiator_ciphers = initiator.split();
  auto responder_ciphers = responder.split();
  ASSERT_TRUE(initiator_ciphers && responder_ciphers);
  for (; index < messages.size(); ++index) {
    SCOPED_TRACE("transport message " + std::to_string(index));
    // What one side seals with send, the other opens with receive. No nonce is passed in, so the
    // messages of each direction have to be opened in the order they were sealed.
    TransportCiphers& sender = index % 2 == 0 ? *initiator_ciphers : *responder_ciphers;
    TransportCiphers& receiver = index % 2 == 0 ? *responder_ciphers : *initiator_ciphers;
    const Bytes payload = hex(messages[index]["payload"]);
    // The buffer must have its final size beforehand: the payload and the authentication tag that
    // follows it.
    Bytes ciphertext(payload.size() + kTagSize);
    ASSERT_TRUE(sender.send.seal({}, {payload}, ciphertext));
    EXPECT_EQ(ciphertext, hex(messages[index]["ciphertext"]));
    Bytes opened(payload.size());
    ASSERT_TRUE(receiver.receive.open({}, ciphertext, {std::span(opened)}));
    EXPECT_EQ(opened, payload);
  }
}

TEST(NoiseVectors, CacophonySet) {
  const auto file = testing::load_vectors("noise-vectors-blake2s.json");
  // Without the count, a file with an empty list would pass with nothing run.
  ASSERT_EQ(file.at("vectors").size(), 3u);
  for (const auto& vector : file["vectors"]) run_vector(vector);
}

TEST(NoiseVectors, SecondIndependentSet) {
  const auto file = testing::load_vectors("noise-vectors-blake2s-snow.json");
  ASSERT_EQ(file.at("vectors").size(), 2u);
  for (const auto& vector : file["vectors"]) run_vector(vector);
}

// The exact text matters beyond display: Noise starts the handshake hash from the protocol name,
// and pattern_named looks vectors up by it.
TEST(NoiseVectors, ProtocolNamesAreTheFullNames) {
  EXPECT_EQ(protocol_name(kPatternXXpsk3), "Noise_XXpsk3_25519_ChaChaPoly_BLAKE2s");
  EXPECT_EQ(protocol_name(kPatternIK), "Noise_IK_25519_ChaChaPoly_BLAKE2s");
  EXPECT_EQ(protocol_name(kPatternNK), "Noise_NK_25519_ChaChaPoly_BLAKE2s");
}

}  // namespace
}  // namespace tarn::crypto
