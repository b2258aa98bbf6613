// Our minisign check against keys and signatures made by the minisign tool.
#include "desktop/app/update/minisign.hpp"

#include <gtest/gtest.h>

#include "desktop/update/update_fixtures.hpp"

namespace tarn::desktop::update {
namespace {

using testing::MinisignKey;

// GoogleTest builds a new fixture for each test, so no test sees another's keys. The directory is
// declared before the keys because their paths lie inside it; it is also destroyed after them.
class Minisign : public ::testing::Test {
 protected:
  testing::TempDirectory directory{"tarn-minisign-"};
  MinisignKey key{directory.path() / "maker"};
  MinisignKey other_key{directory.path() / "other"};
  // 17 bytes of script, then 1000 bytes of 0x01, so index 20, which a test below flips, falls in
  // the filler.
  const std::string package = std::string("#!/bin/sh\nexit 0\n") + std::string(1000, '\x01');

  // Dereferences without a check, so it relies on the configured key being readable; the first
  // test covers that.
  MinisignPublicKey public_key() const { return *read_minisign_public_key(key.config_pubkey()); }
};

TEST_F(Minisign, ReadsTheConfiguredKeyAndTheKeyFileAlike) {
  const std::string configured = key.config_pubkey();
  // A bare minisign key line has 56 characters of base64. 152 characters hold 112 to 114 bytes, so
  // the configured form carries more than that line.
  EXPECT_EQ(configured.size(), 152u);
  const auto from_config = read_minisign_public_key(configured);
  const auto from_file = read_minisign_public_key(key.public_file());
  ASSERT_TRUE(from_config) << from_config.error();
  ASSERT_TRUE(from_file) << from_file.error();
  EXPECT_EQ(from_config->key, from_file->key);
  EXPECT_EQ(from_config->key_id, from_file->key_id);
  for (const char* text : {"", "not base64!", "dW50cnVzdGVkIGNvbW1lbnQ6IHgK", "RWQAAAAA"}) {
    EXPECT_FALSE(read_minisign_public_key(text)) << text;
  }
}

TEST_F(Minisign, AcceptsBothFormsOfTheToolsSignatures) {
  for (bool legacy : {false, true}) {
    const std::string signature = key.sign(package, legacy);
    // The signature line follows the first newline, after the comment line. Two base64 characters
    // carry the first 12 bits, enough to tell the names apart: "Ed" starts with 010001 010110,
    // which is "RW", and "ED" with 010001 010100, which is "RU".
    EXPECT_EQ(signature.substr(signature.find('\n') + 1, 2), legacy ? "RW" : "RU");  // "Ed" / "ED"
    // As the feed carries it (base64 of the file) and as the file itself.
    const auto as_feed = verify_minisign(public_key(), testing::base64(signature), package);
    EXPECT_TRUE(as_feed) << (as_feed ? "" : as_feed.error());
    EXPECT_TRUE(verify_minisign(public_key(), signature, package));
  }
}

TEST_F(Minisign, RefusesEveryAlteredPart) {
  const std::string signature = key.sign(package);
  std::string tampered = package;
  // Flips one bit, 0x01 to 0x00, and leaves the length as it was.
  tampered[20] ^= 1;
  std::string edited_comment = signature;
  // Swaps nine characters for nine, so just the trusted comment's text differs and the signature
  // over the package still holds.
  edited_comment.replace(edited_comment.find("tarn test"), 9, "tarn TEST");
  std::string other_algorithm = key.sign(package);
  // "RU" is base64 of "ED"; "RV" starts another algorithm name.
  other_algorithm.replace(other_algorithm.find("\nRU") + 1, 2, "RV");

  struct Case {
    const char* name;
    std::string signature;
    std::string data;
    std::string error;
  };
  // For "three lines", the search for a newline starts at size - 2 to pass over the one that ends
  // the file. It finds the end of the third line, and the cut there drops the fourth.
  const Case cases[] = {
      {"tampered package", signature, tampered, "the package's signature does not verify"},
      {"legacy signature, tampered package", key.sign(package, true), tampered,
       "the package's signature does not verify"},
      {"edited trusted comment", edited_comment, package, "the trusted comment's signature does not verify"},
      {"another key", other_key.sign(package), package, "the package was signed with another key"},
      {"unknown algorithm", other_algorithm, package, "unsupported signature algorithm"},
      {"three lines", signature.substr(0, signature.rfind('\n', signature.size() - 2)), package,
       "not a minisign signature"},
      {"not base64", "%%%", package, "not a minisign signature"},
      {"empty", "", package, "not a minisign signature"},
  };
  for (const Case& c : cases) {
    // The signature is encoded here as the feed would carry it, so "%%%" arrives as valid base64
    // with unusable content.
    const auto verified = verify_minisign(public_key(), testing::base64(c.signature), c.data);
    ASSERT_FALSE(verified) << c.name;
    EXPECT_EQ(verified.error().substr(0, c.error.size()), c.error) << c.name << ": " << verified.error();
  }
}

}  // namespace
}  // namespace tarn::desktop::update
