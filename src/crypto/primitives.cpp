// X25519 through EVP_PKEY keys, hashes through EVP digests, HMAC and HKDF.
#include "crypto/primitives.hpp"

#include <algorithm>
#include <memory>

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/hmac.h>

namespace tarn::crypto {
namespace {

struct PkeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct PkeyCtxFree {
  void operator()(EVP_PKEY_CTX* ctx) const { EVP_PKEY_CTX_free(ctx); }
};
struct MdCtxFree {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;

const EVP_MD* digest_of(HashKind kind) { return kind == HashKind::Blake2s ? EVP_blake2s256() : EVP_sha256(); }

Pkey private_key(const SecretKey& secret) {
  return Pkey(EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, secret.data(), secret.size()));
}

// A raw private key alone makes OpenSSL derive its public key, a scalar
// multiplication as costly as the exchange itself; given both, it takes them.
Pkey key_pair(const SecretKey& secret, const PublicKey& public_key) {
  // The parameters only read these buffers, despite their type.
  OSSL_PARAM params[] = {
      OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PUB_KEY, const_cast<std::uint8_t*>(public_key.data()),
                                        public_key.size()),
      OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PRIV_KEY, const_cast<std::uint8_t*>(secret.data()),
                                        secret.size()),
      OSSL_PARAM_construct_end(),
  };
  const std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> ctx(EVP_PKEY_CTX_new_from_name(nullptr, "X25519", nullptr));
  EVP_PKEY* key = nullptr;
  if (!ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1 ||
      EVP_PKEY_fromdata(ctx.get(), &key, EVP_PKEY_KEYPAIR, params) != 1) {
    return nullptr;
  }
  return Pkey(key);
}

void hmac(HashKind kind, ByteView key, std::initializer_list<ByteView> parts, std::span<std::uint8_t, kHashSize> out) {
  // Inputs here are a digest, a short info text and a counter byte; a small
  // buffer holds them, a larger one is made for anything longer.
  std::array<std::uint8_t, 128> joined{};
  Bytes large;
  std::size_t length = 0;
  for (const ByteView part : parts) length += part.size();
  std::uint8_t* data = joined.data();
  if (length > joined.size()) {
    large.resize(length);
    data = large.data();
  }
  std::size_t at = 0;
  for (const ByteView part : parts) {
    std::copy(part.begin(), part.end(), data + at);
    at += part.size();
  }
  unsigned int out_length = 0;
  HMAC(digest_of(kind), key.data(), static_cast<int>(key.size()), data, length, out.data(), &out_length);
  OPENSSL_cleanse(data, length);
}

}  // namespace

CryptoResult<PublicKey> x25519_public_key(const SecretKey& secret) {
  const Pkey key = private_key(secret);
  PublicKey out{};
  std::size_t length = out.size();
  if (!key || EVP_PKEY_get_raw_public_key(key.get(), out.data(), &length) != 1 || length != out.size()) {
    return CryptoError::noise("key generation failed");
  }
  return out;
}

CryptoResult<SecretKey> x25519(const SecretKey& secret, const PublicKey& own_public, const PublicKey& peer) {
  const Pkey local = key_pair(secret, own_public);
  const Pkey remote(EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr, peer.data(), peer.size()));
  if (!local || !remote) return CryptoError::noise("invalid public key");
  const std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> ctx(EVP_PKEY_CTX_new(local.get(), nullptr));
  SecretKey shared;
  std::size_t length = shared.size();
  // OpenSSL refuses an all-zero result itself; the check below keeps that
  // guarantee independent of the library version.
  if (!ctx || EVP_PKEY_derive_init(ctx.get()) != 1 || EVP_PKEY_derive_set_peer(ctx.get(), remote.get()) != 1 ||
      EVP_PKEY_derive(ctx.get(), shared.data(), &length) != 1 || length != shared.size()) {
    return CryptoError::noise("invalid public key");
  }
  if (shared == SecretKey{}) return CryptoError::noise("invalid public key");
  return shared;
}

Digest hash(HashKind kind, std::initializer_list<ByteView> parts) {
  const std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
  Digest out{};
  EVP_DigestInit_ex(ctx.get(), digest_of(kind), nullptr);
  for (const ByteView part : parts) EVP_DigestUpdate(ctx.get(), part.data(), part.size());
  EVP_DigestFinal_ex(ctx.get(), out.data(), nullptr);
  return out;
}

void hkdf(HashKind kind, ByteView salt, ByteView ikm, ByteView info, std::span<std::uint8_t> out) {
  // An empty salt is a key of zeros, as HMAC pads every key to its block size.
  Secret<kHashSize> prk;
  hmac(kind, salt, {ikm}, prk.span());
  Secret<kHashSize> block;
  std::size_t produced = 0;
  for (std::uint8_t counter = 1; produced < out.size(); ++counter) {
    const Secret<kHashSize> previous = block;
    const ByteView chained = counter == 1 ? ByteView{} : ByteView(previous.view());
    hmac(kind, prk.view(), {chained, info, ByteView(&counter, 1)}, block.span());
    const std::size_t take = std::min(out.size() - produced, kHashSize);
    std::copy_n(block.data(), take, out.data() + produced);
    produced += take;
  }
}

}  // namespace tarn::crypto
