// SPAKE2 against the Python library's published vectors and, live, against
// Debian's python3-spake2 run with the system Python.
#include "crypto/spake2.hpp"

#include <unistd.h>

#include <cstdio>
#include <map>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "crypto/handshakes.hpp"
#include "crypto/primitives.hpp"
#include "test_vectors.hpp"

namespace tarn::crypto {
namespace {

using testing::hex;
using testing::secret_of;

// Starts one side from the vector's own scalar in place of a random one, so that its message and
// key can be compared with published bytes. The caller names the scalar's field, since each side
// has its own.
Spake2 started(SpakeSide side, const nlohmann::json& vector, const char* scalar_key) {
  auto spake = Spake2::start_with_scalar(side, hex(vector["password_hex"]), hex(vector["idA_hex"]),
                                         hex(vector["idB_hex"]), secret_of(vector[scalar_key]));
  if (!spake) throw std::runtime_error(spake.error().to_string());
  return std::move(*spake);
}

// Runs both sides of each published exchange and feeds each the other's message. Comparing both
// keys with the published one, not just with each other, catches an error that the two sides
// share.
TEST(Spake2Vectors, AsymmetricExchangesMatch) {
  const auto file = testing::load_vectors("spake2-python-ed25519-vectors.json");
  for (const char* name : {"asymmetric_compat", "six_digit"}) {
    SCOPED_TRACE(name);
    const auto& vector = file.at(name);
    const Spake2 a = started(SpakeSide::A, vector, "xA_scalar_le_hex");
    const Spake2 b = started(SpakeSide::B, vector, "yB_scalar_le_hex");
    EXPECT_EQ(a.message(), hex(vector["msgA_hex"]));
    EXPECT_EQ(b.message(), hex(vector["msgB_hex"]));
    const auto key_a = a.finish(b.message());
    const auto key_b = b.finish(a.message());
    ASSERT_TRUE(key_a && key_b);
    const Bytes expected = hex(vector["key_hex"]);
    EXPECT_EQ(Bytes(key_a->data(), key_a->data() + 32), expected);
    EXPECT_EQ(Bytes(key_b->data(), key_b->data() + 32), expected);
  }
}

// Checks the step from password to scalar by itself, so a mismatch there can be told from one in
// the curve arithmetic of the full exchange.
TEST(Spake2Vectors, PasswordScalars) {
  const auto file = testing::load_vectors("spake2-python-ed25519-vectors.json");
  for (const auto& vector : file.at("password_to_scalar")) {
    const SecretKey scalar = spake_password_scalar(hex(vector["pw_hex"]));
    EXPECT_EQ(encode_hex(scalar.view()), vector["scalar_le_hex"].get<std::string>());
  }
  EXPECT_EQ(encode_hex(spake_password_scalar(hex(file["six_digit"]["password_hex"])).view()),
            file["six_digit"]["pw_scalar_le_hex"].get<std::string>());
}

// A message whose point has the given small y coordinate: y = 2 is on no
// curve point, y = 3 on points outside the prime-order subgroup.
Bytes point_with_y(char side, std::uint8_t y) {
  // The first byte is the side letter and the rest is the point in Ed25519 form, with y in
  // little-endian order. A small y therefore fits in message[1], and the zeros after it also leave
  // the sign bit of x clear.
  Bytes message(kSpakeMessageSize, 0);
  message[0] = static_cast<std::uint8_t>(side);
  message[1] = y;
  return message;
}

// The desktop is side B and so expects a message from A. Each case spoils one thing, and the
// expected error text shows which check refused it: length, side letter or point.
TEST(Spake2, RefusesMalformedPeerMessages) {
  SystemRandom random;
  const auto desktop = Spake2::start(SpakeSide::B, as_bytes("123456"), as_bytes("a"), as_bytes("b"), random);
  const auto device = Spake2::start(SpakeSide::A, as_bytes("123456"), as_bytes("a"), as_bytes("b"), random);
  ASSERT_TRUE(desktop && device);
  const Bytes good = device->message();
  // Shows that the untouched message is accepted, so the refusals below come from the changes made
  // to it.
  ASSERT_TRUE(desktop->finish(good));

  // The desktop's own letter, as if its own kind of message had come back to it.
  Bytes wrong_side = good;
  wrong_side[0] = 'B';
  Bytes unknown_side = good;
  unknown_side[0] = 'S';
  Bytes identity(33, 0);
  identity[0] = 'A';
  identity[1] = 1;  // the neutral element (0, 1)
  Bytes low_order(33, 0);
  low_order[0] = 'A';  // y = 0: a point of order 4
  const Bytes off_curve = point_with_y('A', 2);
  const Bytes wrong_subgroup = point_with_y('A', 3);
  // Lengths of 32 and 34 bytes, one on either side of the 33 that a message has.
  Bytes short_message(good.begin(), good.end() - 1);
  Bytes long_message = good;
  long_message.push_back(0);

  const std::map<std::string, std::pair<Bytes, std::string>> cases = {
      {"32 bytes", {short_message, "pairing: WrongLength"}},
      {"34 bytes", {long_message, "pairing: WrongLength"}},
      {"empty", {Bytes{}, "pairing: WrongLength"}},
      {"side B", {wrong_side, "pairing: BadSide"}},
      {"side S", {unknown_side, "pairing: BadSide"}},
      {"identity point", {identity, "pairing: CorruptMessage"}},
      {"low-order point", {low_order, "pairing: CorruptMessage"}},
      {"point off the curve", {off_curve, "pairing: CorruptMessage"}},
      {"point outside the prime-order subgroup", {wrong_subgroup, "pairing: CorruptMessage"}},
  };
  for (const auto& [name, c] : cases) {
    // All cases run against the same desktop, which works because finish can be called on a const
    // object any number of times.
    const auto key = desktop->finish(c.first);
    ASSERT_FALSE(key) << name;
    EXPECT_EQ(key.error().to_string(), c.second) << name;
  }
}

// One run of the Python peer: its message and its key (or its error).
struct PythonRun {
  // Stays empty when the run failed, so callers check it before they use it.
  Bytes message;
  std::string outcome;  // "key <hex>" or "error <class>"
};

// Runs the Python peer once with our message and parses what it prints: a line with its own
// message, then the outcome. A failure to run or parse is recorded with ADD_FAILURE and gives an
// empty PythonRun, because ASSERT cannot be used in a function that returns a value.
PythonRun run_python(char side, std::string_view password, ByteView peer_message) {
  const std::string python = TARN_SYSTEM_PYTHON;
  if (::access(python.c_str(), X_OK) != 0) {
    ADD_FAILURE() << "the system Python (" << python << ") is missing; scripts/setup installs python3";
    return {};
  }
  // Standard error is merged into the output so that a Python traceback shows up in the failure
  // text. An empty peer message goes out as 00, since an empty string would leave the script one
  // argument short.
  const std::string command =
      fmt::format("{} {}/spake2_peer.py {} {} {} {} {} 2>&1", python, TARN_CRYPTO_TEST_DIR, side, password,
                  kSpakeDeviceIdentity, kSpakeDesktopIdentity, peer_message.empty() ? "00" : encode_hex(peer_message));
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) {
    ADD_FAILURE() << "cannot start " << python;
    return {};
  }
  std::string output;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
  // The output is read to its end first; pclose then waits for the process and gives its exit
  // status. A refusal that a test expects must therefore be printed by the script with exit status
  // 0.
  const int status = ::pclose(pipe);
  if (status != 0) {
    ADD_FAILURE() << "the Python SPAKE2 peer failed (python3-spake2 missing? scripts/setup installs it): " << output;
    return {};
  }
  PythonRun run;
  const auto newline = output.find('\n');
  // rfind with position 0 tries only the start of the string, so this is a prefix test.
  if (output.rfind("message ", 0) != 0 || newline == std::string::npos) {
    ADD_FAILURE() << "unexpected Python output: " << output;
    return {};
  }
  // The prefix "message " is 8 characters long. A 33-byte message is 66 hex digits, so the newline
  // is at 74 and the length taken is 74 - 8 = 66.
  run.message = *decode_hex(output.substr(8, newline - 8));
  run.outcome = output.substr(newline + 1);
  // Drops the final newline so that the tests can compare the whole outcome with ==.
  if (!run.outcome.empty() && run.outcome.back() == '\n') run.outcome.pop_back();
  return run;
}

// Starts our side with a random scalar and the two pairing identities. They are given in the same
// order as in run_python, device first, because both identities go into the key and a swap would
// make the keys differ.
Spake2 ours(SpakeSide side, std::string_view password) {
  SystemRandom random;
  auto spake = Spake2::start(side, as_bytes(password), as_bytes(kSpakeDeviceIdentity),
                             as_bytes(kSpakeDesktopIdentity), random);
  if (!spake) throw std::runtime_error(spake.error().to_string());
  return std::move(*spake);
}

TEST(Spake2Python, BothSidesAgreeWithPython) {
  struct Case {
    SpakeSide ours;
    char python_side;
    const char* code;
  };
  // Each side is played once by us and once by Python. The leading zero of 042917 also shows that
  // the code is used as text; read as a number it would lose that digit.
  const Case cases[] = {{SpakeSide::B, 'A', "042917"}, {SpakeSide::A, 'B', "900001"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.python_side);
    const Spake2 local = ours(c.ours, c.code);
    const PythonRun peer = run_python(c.python_side, c.code, local.message());
    ASSERT_FALSE(peer.message.empty());
    EXPECT_EQ(peer.message[0], c.python_side);
    const auto key = local.finish(peer.message);
    ASSERT_TRUE(key) << key.error().to_string();
    EXPECT_EQ(peer.outcome, "key " + encode_hex(key->view()));
  }
}

// SPAKE2 itself does not report a wrong code: both sides finish without an error and simply hold
// different keys. Code that uses the key has to find the mismatch in a later step.
TEST(Spake2Python, WrongCodeGivesDifferentKeys) {
  const Spake2 desktop = ours(SpakeSide::B, "111111");
  const PythonRun device = run_python('A', "111112", desktop.message());
  ASSERT_FALSE(device.message.empty());
  const auto key = desktop.finish(device.message);
  ASSERT_TRUE(key) << key.error().to_string();
  // Makes sure that Python did derive a key; an error text would also differ from ours and satisfy
  // the next check for the wrong reason.
  ASSERT_EQ(device.outcome.rfind("key ", 0), 0u) << device.outcome;
  EXPECT_NE(device.outcome, "key " + encode_hex(key->view()));
}

TEST(Spake2Python, CorruptedMessagesAreRefusedBothWays) {
  // Ours corrupted: Python refuses it.
  const Spake2 desktop = ours(SpakeSide::B, "123456");
  // The peer prints its own message even when it refuses ours, so this run also supplies the
  // genuine message that is corrupted further down.
  const PythonRun device = run_python('A', "123456", point_with_y('B', 2));
  EXPECT_EQ(device.outcome, "error NotOnCurve");
  const PythonRun other = run_python('A', "123456", point_with_y('B', 3));
  EXPECT_EQ(other.outcome, "error ValueError");
  // Python's corrupted: we refuse it.
  ASSERT_EQ(device.message.size(), kSpakeMessageSize);
  Bytes theirs = device.message;
  // Replaces the 32 point bytes and keeps the side letter and the length, so only the point can be
  // the cause of the refusal. The temporary lives until the end of the statement, which keeps its
  // iterator valid during the copy.
  std::copy_n(point_with_y('A', 3).begin() + 1, 32, theirs.begin() + 1);
  const auto key = desktop.finish(theirs);
  ASSERT_FALSE(key);
  EXPECT_EQ(key.error().to_string(), "pairing: CorruptMessage");
}

}  // namespace
}  // namespace tarn::crypto
