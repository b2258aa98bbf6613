// The paired-device store on real files in a temporary directory.
#include "server/store/device_store.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "crypto/hex.hpp"
#include "crypto/primitives.hpp"
#include "support/log_capture.hpp"

namespace tarn::server {
namespace {

namespace fs = std::filesystem;

// Exercises DeviceStore on a real devices.json: creating an identity, parsing and rewriting,
// refusing bad files, pairing, touching, removing and failed saves. A fresh temporary root belongs
// to each test, and the data directory inside it does not exist until the store or a helper makes
// it. Tests change the store and compare its memory with the text on disk, or reset it and open a
// second one to see what was really saved. A save goes through devices.partial, so tests put
// things at that path to make saves fail or to check what becomes of a leftover.
class StoreFixture : public ::testing::Test {
 protected:
  StoreFixture() {
    std::string pattern = (fs::temp_directory_path() / "tarn-store-XXXXXX").string();
    // mkdtemp fills in the X's inside the buffer it is given, so the pattern has to be a mutable
    // string; root_ takes a copy of the finished path.
    root_ = ::mkdtemp(pattern.data());
  }
  ~StoreFixture() override { fs::remove_all(root_); }

  fs::path data_dir() const { return root_ / "data"; }
  fs::path file() const { return data_dir() / "devices.json"; }
  fs::path partial() const { return data_dir() / "devices.partial"; }

  std::string read_file() const {
    std::ifstream in(file(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  void write_file(const std::string& text) const {
    fs::create_directories(data_dir());
    std::ofstream(file(), std::ios::binary) << text;
  }
  std::unique_ptr<DeviceStore> open_ok() const {
    auto store = DeviceStore::open(file());
    // ADD_FAILURE records the message but does not leave the function, so null goes back and the
    // caller can stop with ASSERT_TRUE.
    if (!store) ADD_FAILURE() << store.error().message;
    return store ? std::move(*store) : nullptr;
  }
  static unsigned mode_of(const fs::path& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    // The mask drops the file type bits that st_mode also carries, so that the result compares
    // directly with 0600 or 0700.
    return info.st_mode & 07777;
  }

  fs::path root_;
};

// The same fill gives the same key, which is how a test pairs one device twice; the bytes are
// filler with no secret behind them.
crypto::PublicKey key_of(std::uint8_t fill) {
  crypto::PublicKey key{};
  key.fill(fill);
  return key;
}

// Two digits plus 62 make the 64 hex characters of a 32-byte key. kPublic is filler too, not
// computed from kSecret, and is expected back in the file just as it was read.
const std::string kSecret = "1f" + std::string(62, '0');
const std::string kPublic = "2a" + std::string(62, 'b');

TEST_F(StoreFixture, FirstStartCreatesAPrivateIdentityThatLaterStartsKeep) {
  tarn::testing::LogCapture logs;
  auto store = open_ok();
  ASSERT_TRUE(store);
  const std::string id = store->desktop_id();
  EXPECT_EQ(id.size(), 16u);
  // Deriving the public key again from the secret shows that the two halves belong together, which
  // comparing stored text could not.
  EXPECT_EQ(*crypto::x25519_public_key(store->keypair().secret), store->keypair().public_key);
  EXPECT_EQ(logs.messages("tarn_server::devices"), std::vector<std::string>{"created desktop identity " + id});

  EXPECT_EQ(read_file(), fmt::format("{{\n  \"desktop_id\": \"{}\",\n  \"keypair\": {{\n    \"public\": \"{}\",\n"
                                     "    \"secret\": \"{}\"\n  }},\n  \"devices\": []\n}}",
                                     id, crypto::encode_hex(store->keypair().public_key),
                                     crypto::encode_hex(store->keypair().secret.view())));
  EXPECT_EQ(mode_of(file()), 0600u);
  // The constructor makes only the root, so this directory and its mode come from the store.
  EXPECT_EQ(mode_of(data_dir()), 0700u);
  EXPECT_FALSE(fs::exists(partial()));

  // The first store is gone before the second opens, so the id can only have come from the file.
  store.reset();
  auto again = open_ok();
  ASSERT_TRUE(again);
  EXPECT_EQ(again->desktop_id(), id);
  EXPECT_EQ(again->keypair().public_key, *crypto::x25519_public_key(again->keypair().secret));
  EXPECT_TRUE(again->list().empty());
}

TEST_F(StoreFixture, ReadsAnyLayoutAndWritesTheFixedOne) {
  // Keys out of order, an unknown key, a missing and a null last_seen.
  write_file(fmt::format(R"({{"devices":[{{"name":"Ph\u00f6ne \"1\"","id":"aaaaaaaaaaaaaaaa","public_key":"{}",)"
                         R"("paired_at":1700000000,"extra":true}},{{"id":"bbbbbbbbbbbbbbbb","name":"Tab",)"
                         R"("public_key":"{}","paired_at":1700000100,"last_seen":null}},)"
                         R"({{"id":"cccccccccccccccc","name":"Gone","public_key":"{}","paired_at":1,"last_seen":2}}],)"
                         R"("unknown":1,"keypair":{{"secret":"{}","public":"{}"}},"desktop_id":"0123456789abcdef"}} )",
                         std::string(64, 'A'), std::string(64, 'b'), std::string(64, 'c'), kSecret, kPublic));
  auto store = open_ok();
  ASSERT_TRUE(store);
  ASSERT_EQ(store->list().size(), 3u);
  EXPECT_EQ(store->list()[0].name, "Ph\xc3\xb6ne \"1\"");
  EXPECT_EQ(store->list()[0].last_seen, std::nullopt);
  EXPECT_EQ(store->list()[2].last_seen, 2u);
  // Removing the third device is what triggers the save, so the text below lists only the first
  // two. The star unwraps the result, and the bool inside says that an entry was found.
  ASSERT_TRUE(*store->remove("cccccccccccccccc"));

  // Besides the key order, the rewrite turns the upper-case A's of the first key into lower case,
  // drops the unknown keys and writes the missing last_seen as null.
  const std::string expected =
      "{\n"
      "  \"desktop_id\": \"0123456789abcdef\",\n"
      "  \"keypair\": {\n"
      "    \"public\": \"" + kPublic + "\",\n"
      "    \"secret\": \"" + kSecret + "\"\n"
      "  },\n"
      "  \"devices\": [\n"
      "    {\n"
      "      \"id\": \"aaaaaaaaaaaaaaaa\",\n"
      "      \"name\": \"Ph\xc3\xb6ne \\\"1\\\"\",\n"
      "      \"public_key\": \"" + std::string(64, 'a') + "\",\n"
      "      \"paired_at\": 1700000000,\n"
      "      \"last_seen\": null\n"
      "    },\n"
      "    {\n"
      "      \"id\": \"bbbbbbbbbbbbbbbb\",\n"
      "      \"name\": \"Tab\",\n"
      "      \"public_key\": \"" + std::string(64, 'b') + "\",\n"
      "      \"paired_at\": 1700000100,\n"
      "      \"last_seen\": null\n"
      "    }\n"
      "  ]\n"
      "}";
  EXPECT_EQ(read_file(), expected);
}

TEST_F(StoreFixture, InvalidFilesAreRefusedAndLeftUntouched) {
  const std::string keypair = fmt::format(R"("keypair":{{"public":"{}","secret":"{}"}})", kPublic, kSecret);
  // A valid entry by itself, so the case that uses it without brackets fails only because devices
  // is not a list.
  const std::string device = R"({"id":"a","name":"n","public_key":")" + std::string(64, 'a') + R"(","paired_at":1})";
  struct Case {
    const char* name;
    std::string text;
    // The start of the message after the file path; an empty string accepts any reason, for cases
    // where only the refusal and its kind matter.
    std::string reason_start;
  };
  // The truncated case keeps 30 characters of the key pair: 21 go to the text up to the opening
  // quote of the public key, so the file ends nine digits into it.
  const Case cases[] = {
      {"empty file", "", ""},
      {"truncated", R"({"desktop_id":"0123456789abcdef",)" + keypair.substr(0, 30), ""},
      {"63-character public key",
       R"({"desktop_id":"x",)" + keypair + R"(,"devices":[{"id":"a","name":"n","public_key":")" +
           std::string(63, 'a') + R"(","paired_at":1}]})",
       "expected 64 hex characters"},
      {"bad secret", R"({"desktop_id":"x","keypair":{"public":")" + kPublic + R"(","secret":"zz"},"devices":[]})",
       "expected 64 hex characters"},
      {"missing devices", R"({"desktop_id":"x",)" + keypair + "}", "missing field `devices`"},
      {"missing paired_at",
       R"({"desktop_id":"x",)" + keypair + R"(,"devices":[{"id":"a","name":"n","public_key":")" +
           std::string(64, 'a') + R"("}]})",
       "missing field `paired_at`"},
      {"repeated key", R"({"desktop_id":"x","desktop_id":"y",)" + keypair + R"(,"devices":[]})", ""},
      {"text after the object", R"({"desktop_id":"x",)" + keypair + R"(,"devices":[]} x)", ""},
      {"devices not a list", R"({"desktop_id":"x",)" + keypair + R"(,"devices":)" + device + "}", ""},
      // The array forms of the records must hold every field, as their object forms do.
      {"empty array", "[]", "invalid length 0, expected struct StoreFile with 3 elements"},
      {"short key pair and device arrays", R"({"desktop_id":"x","keypair":[],"devices":[[]]})",
       "invalid length 0, expected struct "},
      {"short device array",
       R"({"desktop_id":"x",)" + keypair + R"(,"devices":[["a","n",")" + std::string(64, 'a') + R"("]]})",
       "invalid length 3, expected struct Device with 5 elements"},
      {"key pair array without the secret", R"(["x",[")" + kPublic + R"("],[]])",
       "invalid length 1, expected struct KeyPair with 2 elements"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(c.text);
    const auto store = DeviceStore::open(file());
    ASSERT_FALSE(store);
    EXPECT_EQ(store.error().kind, StoreError::Kind::InvalidData);
    // rfind from position 0 can match only at the very start, so a result of 0 means that the
    // message begins with this text.
    EXPECT_EQ(store.error().message.rfind(file().string() + ": " + c.reason_start, 0), 0u) << store.error().message;
    EXPECT_EQ(read_file(), c.text);
  }
}

TEST_F(StoreFixture, UnreadableFileIsAnIoErrorAndNoNewIdentity) {
  // A directory at the file's path exists but cannot be read as a file, even by root. The store
  // has to tell this from a missing file, which would get a new identity.
  fs::create_directories(file());
  const auto store = DeviceStore::open(file());
  ASSERT_FALSE(store);
  EXPECT_EQ(store.error().kind, StoreError::Kind::Io);
  EXPECT_EQ(store.error().message, file().string() + ": is a directory");
  EXPECT_TRUE(fs::is_directory(file()));
}

TEST_F(StoreFixture, PairingAgainReplacesTheEntryWithTheSameKey) {
  auto store = open_ok();
  const auto first = store->add_device(key_of(1), "  Phone\n");
  const auto other = store->add_device(key_of(2), "Tablet");
  const auto again = store->add_device(key_of(1), "Phone 2");
  ASSERT_TRUE(first && other && again);
  EXPECT_EQ(first->name, "Phone");
  EXPECT_NE(again->id, first->id);
  // The clock is read after the pairing, so paired_at may equal now but not pass it; the second
  // check allows five seconds for a slow run.
  const auto now = static_cast<std::uint64_t>(std::time(nullptr));
  EXPECT_LE(again->paired_at, now);
  EXPECT_GE(again->paired_at + 5, now);

  // The replaced entry does not keep its place: the tablet moves up and the new pairing, with its
  // new id, comes last.
  const std::vector<Device> expected = {*other, *again};
  EXPECT_EQ(store->list(), expected);
  EXPECT_EQ(store->find_by_key(key_of(1)), *again);
  EXPECT_EQ(store->find_by_key(key_of(3)), std::nullopt);
  store.reset();
  EXPECT_EQ(open_ok()->list(), expected);
}

TEST_F(StoreFixture, TouchAndRemove) {
  auto store = open_ok();
  const auto device = store->add_device(key_of(1), "Phone");
  ASSERT_TRUE(device);
  store->touch(device->id);
  const auto touched = store->find_by_key(key_of(1));
  ASSERT_TRUE(touched && touched->last_seen);

  // Unknown ids change nothing and write nothing.
  fs::remove(file());
  store->touch("ffffffffffffffff");
  EXPECT_FALSE(*store->remove("ffffffffffffffff"));
  // The file was deleted beforehand, so a save by either call would show up as the file coming
  // back.
  EXPECT_FALSE(fs::exists(file()));

  EXPECT_TRUE(*store->remove(device->id));
  EXPECT_TRUE(store->list().empty());
  store.reset();
  EXPECT_TRUE(open_ok()->list().empty());
}

// Tests run as root, where a read-only directory does not stop writes; a
// non-empty directory in place of "devices.partial" makes every save fail.
TEST_F(StoreFixture, AFailedSaveLeavesMemoryAsBefore) {
  auto store = open_ok();
  const auto kept = store->add_device(key_of(1), "Phone");
  ASSERT_TRUE(kept);
  const std::string saved_text = read_file();
  fs::create_directories(partial() / "blocker");

  const auto added = store->add_device(key_of(2), "Tablet");
  ASSERT_FALSE(added);
  // The error names the partial file, which shows that the save stopped before reaching
  // devices.json.
  EXPECT_EQ(added.error().message.rfind(partial().string() + ": ", 0), 0u) << added.error().message;
  EXPECT_EQ(store->find_by_key(key_of(2)), std::nullopt);

  // Replacing is the harder case to undo, because the old entry must come back with its id, name
  // and times as well as the new one going away.
  const auto replaced = store->add_device(key_of(1), "Phone again");
  ASSERT_FALSE(replaced);
  EXPECT_EQ(store->list(), std::vector<Device>{*kept});

  // touch hands its caller no error, so a failed save shows only in the log. Capturing starts
  // here, after the two failed pairings, so the single message expected is touch's own.
  tarn::testing::LogCapture logs;
  store->touch(kept->id);
  EXPECT_EQ(store->find_by_key(key_of(1))->last_seen, std::nullopt);
  ASSERT_EQ(logs.messages("tarn_server::devices").size(), 1u);
  EXPECT_EQ(logs.messages("tarn_server::devices")[0].rfind("saving device list: " + partial().string(), 0), 0u);

  // Without the star this tests the result itself: the save failed. An unknown id instead gives a
  // successful result holding false.
  EXPECT_FALSE(store->remove(kept->id));
  EXPECT_EQ(store->list(), std::vector<Device>{*kept});
  EXPECT_EQ(read_file(), saved_text);

  // With the obstacle gone the same call succeeds, so the earlier failures left the store usable.
  fs::remove_all(partial());
  EXPECT_TRUE(*store->remove(kept->id));
}

TEST_F(StoreFixture, SavedFileIsPrivateEvenOverAWiderLeftover) {
  auto store = open_ok();
  std::ofstream(partial()) << "old";
  // These bits make 0644. A mode passed when opening a file applies only if the file is created,
  // so a leftover would keep its wider access unless the save deals with it.
  fs::permissions(partial(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                 fs::perms::others_read);
  ASSERT_TRUE(store->add_device(key_of(1), "Phone"));
  EXPECT_EQ(mode_of(file()), 0600u);
  EXPECT_FALSE(fs::exists(partial()));
}

}  // namespace
}  // namespace tarn::server
