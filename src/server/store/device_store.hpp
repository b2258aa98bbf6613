// The paired-device store: the desktop's identity and the devices allowed to
// open sessions, kept in "devices.json" and rewritten whole after every
// change. A change that cannot be saved is undone in memory too, so memory
// never holds what a restart would not.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "crypto/identity.hpp"
#include "server/store/device.hpp"

namespace tarn::server {

// A failure of the store, as "{path}: {reason}".
struct StoreError {
  enum class Kind { Io, InvalidData };
  Kind kind = Kind::Io;
  std::string message;

  const std::string& to_string() const { return message; }
};

class DeviceStore {
 public:
  // Reads the file; creates and saves a new identity only when the file does
  // not exist. A file that cannot be read or is not valid is an error and is
  // left untouched.
  static Result<std::unique_ptr<DeviceStore>, StoreError> open(std::filesystem::path path);

  DeviceStore(const DeviceStore&) = delete;
  DeviceStore& operator=(const DeviceStore&) = delete;

  const std::filesystem::path& path() const { return path_; }
  const std::string& desktop_id() const { return desktop_id_; }
  const crypto::KeyPair& keypair() const { return keypair_; }

  // Pairs a device: a new id, the cleaned name, now as paired_at; earlier
  // entries with the same key are replaced.
  Result<Device, StoreError> add_device(const crypto::PublicKey& public_key, std::string_view name);
  std::optional<Device> find_by_key(const crypto::PublicKey& public_key) const;
  std::vector<Device> list() const;
  // Records the start of a session; a failed save is logged, not returned.
  // Changes wait for the disk: run them off any event loop that serves others.
  void touch(std::string_view id);
  // Whether a device was removed.
  Result<bool, StoreError> remove(std::string_view id);

 private:
  DeviceStore(std::filesystem::path path, std::string desktop_id, crypto::KeyPair keypair, std::vector<Device> devices);

  // Writes `devices` with the identity; the caller holds `change_mutex_` and
  // adopts the list only when this succeeds.
  Result<void, StoreError> save(const std::vector<Device>& devices) const;
  void adopt(std::vector<Device> devices);

  const std::filesystem::path path_;
  const std::string desktop_id_;
  const crypto::KeyPair keypair_;
  // Held by a change from reading the list to adopting the saved one, so that
  // changes apply whole and one at a time; `mutex_` guards only the list, so
  // that finding a device never waits for a save to reach the disk.
  std::mutex change_mutex_;
  mutable std::mutex mutex_;
  std::vector<Device> devices_;
};

}  // namespace tarn::server
