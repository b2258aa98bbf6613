// Pairing and sessions end to end over the store: the test device pairs with
// the desktop's key, the store remembers it, and only a stored key may
// complete a session.
#include <fstream>

#include <gtest/gtest.h>

#include "crypto/handshakes.hpp"
#include "server/store/device_store.hpp"
#include "support/test_device.hpp"

namespace tarn::server {
namespace {

namespace fs = std::filesystem;
using crypto::as_bytes;

// Why the desktop's half of a pairing stopped.
struct Failure {
  std::string reason;
};

class TrustFixture : public ::testing::Test {
 protected:
  TrustFixture() {
    std::string pattern = (fs::temp_directory_path() / "tarn-trust-XXXXXX").string();
    root_ = ::mkdtemp(pattern.data());
    store_ = std::move(*DeviceStore::open(root_ / "devices.json"));
  }
  ~TrustFixture() override { fs::remove_all(root_); }

  // The desktop's half of a pairing with the given codes; the device's key
  // and hello as a store would take them, or the step that failed.
  Result<Device, Failure> pair(const crypto::KeyPair& device_key, std::string_view desktop_code,
                                   std::string_view device_code) {
    testing::DevicePairing device(device_code, device_key);
    auto begun = crypto::begin_pairing_handshake(desktop_code, store_->keypair(), device.spake_message());
    if (!begun) return Failure{"bad pairing message"};
    auto continued = crypto::continue_pairing_handshake(std::move(begun->handshake),
                                                        *device.write_message1(begun->spake_message), {});
    if (!continued) return Failure{"bad pairing message"};
    if (!device.read_message2(continued->message)) return Failure{"device refused message 2"};
    auto finished = crypto::finish_pairing_handshake(std::move(continued->handshake),
                                                     *device.write_message3(as_bytes(R"({"name":"Phone"})")));
    if (!finished) return Failure{"wrong code"};
    auto added = store_->add_device(finished->device_key, "Phone");
    if (!added) return Failure{"couldn't save the device"};
    return *added;
  }

  // The desktop's half of a session: accepted, looked up, completed only for
  // a stored device.
  std::optional<Device> open_session(const crypto::KeyPair& device_key) {
    testing::DeviceSession device(device_key, store_->keypair().public_key);
    auto accepted = crypto::accept_session_handshake(store_->keypair(), device.message1());
    if (!accepted) return std::nullopt;
    auto known = store_->find_by_key(accepted->device_key);
    if (!known) return std::nullopt;
    auto completed = crypto::complete_session_handshake(std::move(accepted->handshake));
    if (!completed || !device.read_message2(completed->message)) return std::nullopt;
    return known;
  }

  fs::path root_;
  std::unique_ptr<DeviceStore> store_;
};

TEST_F(TrustFixture, PairedDeviceOpensSessionsAndOthersDoNot) {
  const crypto::KeyPair phone = testing::new_device_key();
  const auto paired = pair(phone, "654321", "654321");
  ASSERT_TRUE(paired) << paired.error().reason;
  EXPECT_EQ(paired->public_key, phone.public_key);
  EXPECT_EQ(open_session(phone), *paired);
  EXPECT_EQ(open_session(testing::new_device_key()), std::nullopt);
}

TEST_F(TrustFixture, WrongCodeStoresNothing) {
  const crypto::KeyPair phone = testing::new_device_key();
  const auto paired = pair(phone, "654321", "654320");
  ASSERT_FALSE(paired);
  EXPECT_EQ(paired.error().reason, "wrong code");
  EXPECT_TRUE(store_->list().empty());
  EXPECT_EQ(open_session(phone), std::nullopt);
}

TEST_F(TrustFixture, APairingWhoseSaveFailedCannotOpenASession) {
  // A non-empty directory where the save writes its partial file.
  fs::create_directories(root_ / "devices.partial" / "blocker");
  const crypto::KeyPair phone = testing::new_device_key();
  const auto paired = pair(phone, "111111", "111111");
  ASSERT_FALSE(paired);
  EXPECT_EQ(paired.error().reason, "couldn't save the device");
  EXPECT_EQ(open_session(phone), std::nullopt);
}

}  // namespace
}  // namespace tarn::server
