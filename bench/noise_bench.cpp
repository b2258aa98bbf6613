// The encrypted channel's throughput against bare OpenSSL ChaCha20-Poly1305
// sealing and opening the same bytes, and full IK handshakes against the
// X25519 operations they need. Prints the channel's share of the bare
// cipher's speed per message size and the handshake's cost over its key
// operations.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include <openssl/evp.h>
#include <sodium.h>

#include "crypto/handshakes.hpp"
#include "ratio_reporter.hpp"
#include "support/test_device.hpp"

namespace {

using namespace tarn::crypto;

constexpr std::int64_t kSizes[] = {64, 1024, 16 * 1024, 64 * 1024};

struct Session {
  NoiseChannel desktop;
  NoiseChannel device;
};

Session open_session(const KeyPair& desktop_key, const KeyPair& device_key) {
  tarn::testing::DeviceSession device(device_key, desktop_key.public_key);
  auto accepted = accept_session_handshake(desktop_key, device.message1());
  auto completed = complete_session_handshake(std::move(accepted->handshake));
  auto device_channel = device.read_message2(completed->message);
  return Session{std::move(completed->channel), std::move(*device_channel)};
}

void BM_NoiseChannel(benchmark::State& state) {
  const KeyPair desktop_key = *generate_keypair();
  Session session = open_session(desktop_key, tarn::testing::new_device_key());
  const Bytes message(static_cast<std::size_t>(state.range(0)), 0x42);
  for (auto _ : state) {
    auto frames = session.desktop.encrypt_message(message);
    std::optional<Bytes> received;
    for (const Bytes& frame : *frames) received = *session.device.decrypt_frame(frame);
    if (!received || received->size() != message.size()) state.SkipWithError("message lost");
    benchmark::DoNotOptimize(received);
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_NoiseChannel)->Arg(kSizes[0])->Arg(kSizes[1])->Arg(kSizes[2])->Arg(kSizes[3]);

struct CtxFree {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};

// Seals and opens `pieces` one after the other, each under its own nonce,
// with buffers made once: bare OpenSSL, one update per piece.
void seal_and_open(benchmark::State& state, const std::vector<std::size_t>& pieces) {
  std::size_t largest = 0;
  for (const std::size_t piece : pieces) largest = std::max(largest, piece);
  const Bytes message(largest, 0x42);
  Bytes sealed(largest + 16);
  Bytes opened(largest);
  const std::uint8_t key[32] = {7};
  std::uint8_t iv[12] = {};
  std::unique_ptr<EVP_CIPHER_CTX, CtxFree> seal(EVP_CIPHER_CTX_new());
  std::unique_ptr<EVP_CIPHER_CTX, CtxFree> open(EVP_CIPHER_CTX_new());
  EVP_EncryptInit_ex(seal.get(), EVP_chacha20_poly1305(), nullptr, key, nullptr);
  EVP_DecryptInit_ex(open.get(), EVP_chacha20_poly1305(), nullptr, key, nullptr);
  std::uint64_t counter = 0;
  for (auto _ : state) {
    for (const std::size_t size : pieces) {
      for (int i = 0; i < 8; ++i) iv[4 + i] = static_cast<std::uint8_t>(counter >> (8 * i));
      ++counter;
      int length = 0;
      EVP_EncryptInit_ex(seal.get(), nullptr, nullptr, nullptr, iv);
      EVP_EncryptUpdate(seal.get(), sealed.data(), &length, message.data(), static_cast<int>(size));
      EVP_EncryptFinal_ex(seal.get(), sealed.data() + length, &length);
      EVP_CIPHER_CTX_ctrl(seal.get(), EVP_CTRL_AEAD_GET_TAG, 16, sealed.data() + size);
      EVP_DecryptInit_ex(open.get(), nullptr, nullptr, nullptr, iv);
      EVP_DecryptUpdate(open.get(), opened.data(), &length, sealed.data(), static_cast<int>(size));
      EVP_CIPHER_CTX_ctrl(open.get(), EVP_CTRL_AEAD_SET_TAG, 16, sealed.data() + size);
      if (EVP_DecryptFinal_ex(open.get(), opened.data() + length, &length) != 1) state.SkipWithError("tag mismatch");
      benchmark::DoNotOptimize(opened.data());
    }
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

// One seal and one open of the whole message.
void BM_RawChaChaPoly(benchmark::State& state) {
  seal_and_open(state, {static_cast<std::size_t>(state.range(0))});
}
BENCHMARK(BM_RawChaChaPoly)->Arg(kSizes[0])->Arg(kSizes[1])->Arg(kSizes[2])->Arg(kSizes[3]);

// The bytes the channel's format has sealed for a message: each chunk of at
// most 65,518 bytes behind its flag byte. The flag alone takes a 64-byte
// message into a second ChaCha20 block.
void BM_RawChaChaPolyFramed(benchmark::State& state) {
  std::vector<std::size_t> pieces;
  for (std::size_t left = static_cast<std::size_t>(state.range(0)); left > 0; left -= std::min(left, kMaxChunk)) {
    pieces.push_back(1 + std::min(left, kMaxChunk));
  }
  seal_and_open(state, pieces);
}
BENCHMARK(BM_RawChaChaPolyFramed)->Arg(kSizes[0])->Arg(kSizes[1])->Arg(kSizes[2])->Arg(kSizes[3]);

// libsodium's ChaCha20-Poly1305 (IETF) sealing and opening the whole message
// with its detached tag: a second reference, a library without OpenSSL's
// per-call dispatch.
void BM_SodiumChaChaPoly(benchmark::State& state) {
  if (sodium_init() < 0) state.SkipWithError("libsodium unavailable");
  const auto size = static_cast<std::size_t>(state.range(0));
  const Bytes message(size, 0x42);
  Bytes sealed(size);
  Bytes opened(size);
  std::uint8_t tag[crypto_aead_chacha20poly1305_ietf_ABYTES];
  const std::uint8_t key[crypto_aead_chacha20poly1305_ietf_KEYBYTES] = {7};
  std::uint8_t iv[crypto_aead_chacha20poly1305_ietf_NPUBBYTES] = {};
  std::uint64_t counter = 0;
  for (auto _ : state) {
    for (int i = 0; i < 8; ++i) iv[4 + i] = static_cast<std::uint8_t>(counter >> (8 * i));
    ++counter;
    crypto_aead_chacha20poly1305_ietf_encrypt_detached(sealed.data(), tag, nullptr, message.data(), size, nullptr,
                                                       0, nullptr, iv, key);
    if (crypto_aead_chacha20poly1305_ietf_decrypt_detached(opened.data(), nullptr, sealed.data(), size, tag,
                                                           nullptr, 0, iv, key) != 0) {
      state.SkipWithError("tag mismatch");
    }
    benchmark::DoNotOptimize(opened.data());
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SodiumChaChaPoly)->Arg(kSizes[0])->Arg(kSizes[1])->Arg(kSizes[2])->Arg(kSizes[3]);

// Both sides of one IK handshake: the device's message 1, the desktop's
// accept and complete, the device's reading of message 2.
void BM_IkHandshake(benchmark::State& state) {
  const KeyPair desktop_key = *generate_keypair();
  const KeyPair device_key = tarn::testing::new_device_key();
  for (auto _ : state) {
    Session session = open_session(desktop_key, device_key);
    benchmark::DoNotOptimize(session);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_IkHandshake);

struct PkeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct PkeyCtxFree {
  void operator()(EVP_PKEY_CTX* ctx) const { EVP_PKEY_CTX_free(ctx); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;

// The X25519 work of one IK handshake, both sides, done as cheaply as OpenSSL
// allows: two ephemeral key pairs drawn (each a fixed-base multiplication)
// and eight Diffie-Hellman exchanges (es, ss on each side for message 1; ee,
// se on each side for message 2) with keys made beforehand.
void BM_IkX25519Operations(benchmark::State& state) {
  const KeyPair desktop_key = *generate_keypair();
  const KeyPair device_key = tarn::testing::new_device_key();
  const Pkey desktop(EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, desktop_key.secret.data(), kKeySize));
  const Pkey device(EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, device_key.secret.data(), kKeySize));
  const auto derive = [&](EVP_PKEY* ours, EVP_PKEY* theirs) {
    std::uint8_t shared[kKeySize];
    std::size_t length = sizeof shared;
    // The peer's key arrives as bytes, as in a handshake.
    std::uint8_t raw[kKeySize];
    std::size_t raw_length = sizeof raw;
    EVP_PKEY_get_raw_public_key(theirs, raw, &raw_length);
    const Pkey peer(EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr, raw, raw_length));
    const std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> ctx(EVP_PKEY_CTX_new(ours, nullptr));
    if (EVP_PKEY_derive_init(ctx.get()) != 1 || EVP_PKEY_derive_set_peer(ctx.get(), peer.get()) != 1 ||
        EVP_PKEY_derive(ctx.get(), shared, &length) != 1) {
      state.SkipWithError("derive failed");
    }
    benchmark::DoNotOptimize(shared);
  };
  const auto ephemeral = [] {
    EVP_PKEY* key = nullptr;
    const std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_X25519, nullptr));
    EVP_PKEY_keygen_init(ctx.get());
    EVP_PKEY_keygen(ctx.get(), &key);
    return Pkey(key);
  };
  for (auto _ : state) {
    const Pkey device_ephemeral = ephemeral();
    derive(device_ephemeral.get(), desktop.get());  // es, device
    derive(device.get(), desktop.get());            // ss, device
    derive(desktop.get(), device_ephemeral.get());  // es, desktop
    derive(desktop.get(), device.get());            // ss, desktop
    const Pkey desktop_ephemeral = ephemeral();
    derive(desktop_ephemeral.get(), device_ephemeral.get());  // ee, desktop
    derive(desktop_ephemeral.get(), device.get());            // se, desktop
    derive(device_ephemeral.get(), desktop_ephemeral.get());  // ee, device
    derive(device.get(), desktop_ephemeral.get());            // se, device
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_IkX25519Operations);

void print_ratios(const tarn::bench::RatioReporter& reporter) {
  for (const std::int64_t size : kSizes) {
    const auto channel = reporter.time_of("BM_NoiseChannel/" + std::to_string(size));
    const auto raw = reporter.time_of("BM_RawChaChaPoly/" + std::to_string(size));
    if (!channel || !raw) continue;
    std::printf("%7lld bytes: channel %.0f ns, bare ChaCha20-Poly1305 %.0f ns per message sealed and opened: "
                "%.2f of bare throughput (target >= 0.9)",
                static_cast<long long>(size), *channel, *raw, *raw / *channel);
    if (const auto framed = reporter.time_of("BM_RawChaChaPolyFramed/" + std::to_string(size))) {
      std::printf("; bare over the same frames (flag byte + chunk each) %.0f ns: %.2f", *framed, *framed / *channel);
    }
    if (const auto sodium = reporter.time_of("BM_SodiumChaChaPoly/" + std::to_string(size))) {
      std::printf("; bare libsodium %.0f ns: %.2f", *sodium, *sodium / *channel);
    }
    std::printf("\n");
  }
  const auto handshake = reporter.time_of("BM_IkHandshake");
  const auto operations = reporter.time_of("BM_IkX25519Operations");
  if (handshake && operations) {
    std::printf("IK handshake (both sides) %.0f us, its X25519 operations alone %.0f us: %.2f (target <= 1.3)\n",
                *handshake / 1e3, *operations / 1e3, *handshake / *operations);
  }
}

}  // namespace

int main(int argc, char** argv) { return tarn::bench::run_and_compare(argc, argv, print_ratios); }
