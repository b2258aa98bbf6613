// Minisign signatures: the public key as the configuration holds it and the
// check of a package against a signature, both in minisign's own formats.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace tarn::desktop::update {

struct MinisignPublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};
};

// Reads a public key given as the base64 of a minisign public-key file
// (its comment line and its key line), or as the key line alone. Errors
// are texts such as "not a minisign public key".
Result<MinisignPublicKey, std::string> read_minisign_public_key(std::string_view text);

// Checks `data` against a signature given as the base64 of a minisign
// signature file, or as the file's text itself. Accepts the prehashed form
// ("ED": the BLAKE2b-512 hash of the data is signed) and the legacy form
// ("Ed": the data itself); the key id must be the key's, the signature must
// verify, and so must the global signature over the trusted comment.
// Anything else is refused with a text saying why.
Result<void, std::string> verify_minisign(const MinisignPublicKey& key, std::string_view signature_text,
                                          std::string_view data);

}  // namespace tarn::desktop::update
