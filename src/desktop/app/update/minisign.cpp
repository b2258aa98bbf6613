// Minisign's formats read by hand and checked with libsodium's Ed25519 and
// BLAKE2b. A signature file is four lines: an untrusted comment, the base64 of
// algorithm (2 bytes), key id (8) and signature (64), "trusted comment: "
// with its text, and the base64 of the global signature (64) over the
// signature and that text.
#include "desktop/app/update/minisign.hpp"

#include <optional>
#include <vector>

#include <fmt/format.h>
#include <sodium.h>

namespace tarn::desktop::update {
namespace {

// Decodes keys and signatures into fixed-size parts and checks a package against them. Both inputs
// go through the same path: unwrap an optional outer base64 layer, split the text into lines,
// decode the relevant lines, and check lengths before reading at offsets. Verification then
// compares key ids, checks the package's signature and last the trusted comment's, stopping at the
// first failure. The lines are views into a local string, which has to outlive them.
constexpr std::string_view kUntrustedPrefix = "untrusted comment:";
// The trailing space is part of the prefix: what follows it is exactly the text the global
// signature covers.
constexpr std::string_view kTrustedPrefix = "trusted comment: ";
constexpr std::size_t kSignatureBytes = crypto_sign_BYTES;
constexpr std::size_t kHashBytes = crypto_generichash_BYTES_MAX;  // BLAKE2b-512

std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text) {
  // Rounded up so that the output always fits: 56 characters of base64 get 45 bytes of room for
  // the 42 they hold.
  std::vector<std::uint8_t> bytes(text.size() / 4 * 3 + 3);
  std::size_t length = 0;
  const char* end = nullptr;
  // Given an end pointer, libsodium stops at the first character it cannot use and reports the
  // place instead of failing. Comparing it with the end of the text refuses trailing rubbish.
  if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  bytes.resize(length);
  return bytes;
}

// The view points into the vector, which must outlive it.
std::string_view as_text(const std::vector<std::uint8_t>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Lines without their ending ("\n" or "\r\n"); a final newline adds no line.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    // Without a newline, end is npos and substr takes the whole rest. An empty line in the middle
    // is kept, so it counts towards the line totals the callers check.
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r' || text.front() == '\n')) {
    text.remove_prefix(1);
  }
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n')) {
    text.remove_suffix(1);
  }
  return text;
}

// The text as given, or what its base64 decodes to when that reads as a
// minisign file (it starts with the untrusted comment).
std::string file_text(std::string_view text) {
  text = trim(text);
  if (text.starts_with(kUntrustedPrefix)) return std::string(text);
  // A bare key line is valid base64 as well, but decodes to bytes starting with "Ed" rather than
  // the comment, so it falls through and is returned unchanged.
  if (auto decoded = decode_base64(text); decoded && as_text(*decoded).starts_with(kUntrustedPrefix)) {
    return std::string(as_text(*decoded));
  }
  return std::string(text);
}

std::string hex(const std::array<std::uint8_t, 8>& key_id) {
  // Minisign shows key ids as the little-endian number they hold.
  std::string text;
  // Walks from the last byte to the first: 01 02 03 04 05 06 07 08 is shown as 0807060504030201.
  for (auto it = key_id.rbegin(); it != key_id.rend(); ++it) text += fmt::format("{:02X}", *it);
  return text;
}

// sodium_init returns 0 the first time and 1 when it has already run, so calling it before every
// operation is fine; a negative value means failure.
bool ready() { return sodium_init() >= 0; }

}  // namespace

Result<MinisignPublicKey, std::string> read_minisign_public_key(std::string_view text) {
  if (!ready()) return std::string("the signature library is unavailable");
  const std::string whole = file_text(text);
  std::string_view key_line = whole;
  if (whole.starts_with(kUntrustedPrefix)) {
    const auto lines = split_lines(whole);
    if (lines.size() != 2) return std::string("not a minisign public key");
    key_line = lines[1];
  }
  const auto bytes = decode_base64(trim(key_line));
  // 42 bytes are the algorithm (2), the key id (8) and the Ed25519 key (32). The fixed offsets
  // below rely on this check.
  if (!bytes || bytes->size() != 42) return std::string("not a minisign public key");
  if ((*bytes)[0] != 'E' || (*bytes)[1] != 'd') return std::string("unsupported public key algorithm");
  MinisignPublicKey key;
  std::copy(bytes->begin() + 2, bytes->begin() + 10, key.key_id.begin());
  std::copy(bytes->begin() + 10, bytes->end(), key.key.begin());
  return key;
}

Result<void, std::string> verify_minisign(const MinisignPublicKey& key, std::string_view signature_text,
                                          std::string_view data) {
  if (!ready()) return std::string("the signature library is unavailable");
  const std::string whole = file_text(signature_text);
  const auto lines = split_lines(whole);
  // The count is tested first, so that indexing the lines stays in range.
  if (lines.size() != 4 || !lines[0].starts_with(kUntrustedPrefix) || !lines[2].starts_with(kTrustedPrefix)) {
    return std::string("not a minisign signature");
  }
  const auto signature = decode_base64(trim(lines[1]));
  const auto global_signature = decode_base64(trim(lines[3]));
  // The first blob must be 2 + 8 + 64 = 74 bytes and the second 64, which the copies and pointers
  // below depend on.
  if (!signature || signature->size() != 2 + 8 + kSignatureBytes || !global_signature ||
      global_signature->size() != kSignatureBytes) {
    return std::string("not a minisign signature");
  }
  // The case of the second letter decides what was signed: "ED" the hash, "Ed" the data itself.
  const bool prehashed = (*signature)[0] == 'E' && (*signature)[1] == 'D';
  const bool legacy = (*signature)[0] == 'E' && (*signature)[1] == 'd';
  if (!prehashed && !legacy) return std::string("unsupported signature algorithm");

  std::array<std::uint8_t, 8> key_id{};
  std::copy(signature->begin() + 2, signature->begin() + 10, key_id.begin());
  // The id merely says which key was meant and proves nothing; comparing it first gives a clearer
  // error than a failed signature would.
  if (key_id != key.key_id) {
    return fmt::format("the package was signed with another key ({}, expected {})", hex(key_id), hex(key.key_id));
  }
  const std::uint8_t* signature_bytes = signature->data() + 10;

  const auto* message = reinterpret_cast<const unsigned char*>(data.data());
  unsigned long long message_length = data.size();
  // Declared outside the branch because message may point into it until the signature has been
  // checked.
  std::array<std::uint8_t, kHashBytes> hash{};
  // For the prehashed form the 64-byte hash takes the data's place as the message, so one verify
  // call serves both forms.
  if (prehashed) {
    crypto_generichash(hash.data(), hash.size(), message, message_length, nullptr, 0);
    message = hash.data();
    message_length = hash.size();
  }
  if (crypto_sign_verify_detached(signature_bytes, message, message_length, key.key.data()) != 0) {
    return std::string("the package's signature does not verify");
  }

  // The trusted comment is bound to the signature by a second signature.
  const std::string_view comment = lines[2].substr(kTrustedPrefix.size());
  // The signed bytes are the 64 of the signature, without algorithm and key id, followed directly
  // by the comment: a comment of 20 characters makes 84 bytes. The line ending was already removed
  // and is not part of them.
  std::vector<std::uint8_t> signed_comment(signature_bytes, signature_bytes + kSignatureBytes);
  signed_comment.insert(signed_comment.end(), comment.begin(), comment.end());
  // Without this check the comment could be changed while the package's own signature still
  // verified.
  if (crypto_sign_verify_detached(global_signature->data(), signed_comment.data(), signed_comment.size(),
                                  key.key.data()) != 0) {
    return std::string("the trusted comment's signature does not verify");
  }
  return {};
}

}  // namespace tarn::desktop::update
