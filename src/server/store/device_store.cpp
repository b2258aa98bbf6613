// Opening, changing and saving the paired-device store.
#include "server/store/device_store.hpp"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>

#include <fmt/format.h>
#include <fmt/std.h>

#include "common/log.hpp"
#include "server/store/device_name.hpp"
#include "server/store/private_file.hpp"
#include "server/store/store_file.hpp"

namespace tarn::server {
namespace {

namespace fs = std::filesystem;

log::Logger logger() { return log::get("tarn_server::devices"); }

StoreError io_error(const fs::path& path, const std::string& reason) {
  return StoreError{StoreError::Kind::Io, fmt::format("{}: {}", path.string(), reason)};
}

std::uint64_t unix_now() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count();
  // A clock set before 1970 gives 0 instead of wrapping to a huge unsigned value.
  return seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds);
}

// The whole file, or the reason it cannot be read; nothing when it does not exist.
Result<std::optional<std::string>, StoreError> read_whole(const fs::path& path) {
  std::error_code error;
  const auto status = fs::status(path, error);
  // Tested before `error`, which may also be set for a missing file. Only this case may return an
  // empty optional, since open() answers it by creating a new identity; any other failure must
  // stay an error or an existing identity would be replaced.
  if (status.type() == fs::file_type::not_found) return std::optional<std::string>{};
  if (error) return io_error(path, error.message());
  if (fs::is_directory(status)) return io_error(path, "is a directory");
  std::ifstream in(path, std::ios::binary);
  if (!in.is_open()) return io_error(path, "cannot open the file");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return io_error(path, "cannot read the file");
  return std::optional<std::string>(std::move(text));
}

}  // namespace

DeviceStore::DeviceStore(fs::path path, std::string desktop_id, crypto::KeyPair keypair, std::vector<Device> devices)
    : path_(std::move(path)),
      desktop_id_(std::move(desktop_id)),
      keypair_(std::move(keypair)),
      devices_(std::move(devices)) {}

Result<std::unique_ptr<DeviceStore>, StoreError> DeviceStore::open(fs::path path) {
  auto text = read_whole(path);
  if (!text) return text.error();
  if (*text) {
    auto contents = read_store_file(**text);
    // The text carries the key pair, so it is overwritten before the result is checked, which
    // covers the invalid-data path too.
    OPENSSL_cleanse((*text)->data(), (*text)->size());
    if (!contents) {
      return StoreError{StoreError::Kind::InvalidData, fmt::format("{}: {}", path.string(), contents.error().reason)};
    }
    return std::unique_ptr<DeviceStore>(new DeviceStore(std::move(path), std::move(contents->desktop_id),
                                                        std::move(contents->keypair), std::move(contents->devices)));
  }

  auto desktop_id = crypto::new_id();
  if (!desktop_id) return io_error(path, desktop_id.error().to_string());
  auto keypair = crypto::generate_keypair();
  if (!keypair) return io_error(path, keypair.error().to_string());
  // The constructor is private, which rules out make_unique.
  std::unique_ptr<DeviceStore> store(new DeviceStore(std::move(path), std::move(*desktop_id), std::move(*keypair), {}));
  // Saved before the store is handed out, so a caller never gets an identity that failed to reach
  // the disk. Nobody else can hold the store yet, so the change lock is not needed here.
  if (auto saved = store->save({}); !saved) return saved.error();
  logger()->info("created desktop identity {}", store->desktop_id_);
  return store;
}

// Writes a neighbouring file completely, then moves it over the real one, so a failure while
// writing leaves the old store in place.
Result<void, StoreError> DeviceStore::save(const std::vector<Device>& devices) const {
  std::string text = write_store_file(StoreContents{desktop_id_, keypair_, devices});
  fs::path partial = path_;
  // "devices.json" becomes "devices.partial" in the same directory, which keeps the move within
  // one file system. The name is the same for each save, so two saves at once would overwrite each
  // other's partial file; the change lock prevents that.
  partial.replace_extension("partial");
  std::error_code error;
  if (path_.has_parent_path()) error = create_private_directories(path_.parent_path());
  if (error) {
    OPENSSL_cleanse(text.data(), text.size());
    return io_error(path_.parent_path(), error.message());
  }
  error = write_private_file(partial, text);
  // Wiped before the error is looked at, so the serialized key pair is overwritten whether or not
  // the write succeeded.
  OPENSSL_cleanse(text.data(), text.size());
  if (error) return io_error(partial, error.message());
  if (error = replace_file(partial, path_); error) return io_error(path_, error.message());
  return {};
}

Result<Device, StoreError> DeviceStore::add_device(const crypto::PublicKey& public_key, std::string_view name) {
  auto id = crypto::new_id();
  if (!id) return io_error(path_, id.error().to_string());
  // The id, the name and the time are settled before the lock is taken, which keeps that work out
  // of the time other changes wait.
  Device device{std::move(*id), clean_device_name(name), public_key, unix_now(), std::nullopt};

  std::lock_guard changing(change_mutex_);
  const std::vector<Device> current = list();
  std::vector<Device> changed;
  // Pairing a known key again drops the old entry and appends a new one: with A and B stored, A's
  // key gives B, then A under a new id and with no last_seen.
  std::copy_if(current.begin(), current.end(), std::back_inserter(changed),
               [&](const Device& old) { return old.public_key != public_key; });
  changed.push_back(device);
  // Saving comes before adopting, and `changed` is a separate copy; when the save fails it is
  // discarded and the list in memory stays as it was. Until adopt() runs, lookups still see the
  // old list.
  if (auto saved = save(changed); !saved) return saved.error();
  adopt(std::move(changed));
  return device;
}

std::optional<Device> DeviceStore::find_by_key(const crypto::PublicKey& public_key) const {
  std::lock_guard lock(mutex_);
  const auto found = std::find_if(devices_.begin(), devices_.end(),
                                  [&](const Device& device) { return device.public_key == public_key; });
  if (found == devices_.end()) return std::nullopt;
  // Returned as a copy, because adopt() may replace the list as soon as the lock is released.
  return *found;
}

std::vector<Device> DeviceStore::list() const {
  std::lock_guard lock(mutex_);
  return devices_;
}

void DeviceStore::touch(std::string_view id) {
  std::lock_guard changing(change_mutex_);
  std::vector<Device> changed = list();
  const auto found = std::find_if(changed.begin(), changed.end(), [&](const Device& device) { return device.id == id; });
  // An id no longer in the list, such as one removed in the meantime, ends the call without
  // writing to the disk.
  if (found == changed.end()) return;
  found->last_seen = unix_now();
  if (auto saved = save(changed); !saved) {
    logger()->warn("saving device list: {}", saved.error().message);
    return;
  }
  adopt(std::move(changed));
}

Result<bool, StoreError> DeviceStore::remove(std::string_view id) {
  std::lock_guard changing(change_mutex_);
  const std::vector<Device> current = list();
  std::vector<Device> changed;
  std::copy_if(current.begin(), current.end(), std::back_inserter(changed),
               [&](const Device& device) { return device.id != id; });
  // An equal size means that no entry had this id, so the file is not rewritten.
  if (changed.size() == current.size()) return false;
  if (auto saved = save(changed); !saved) return saved.error();
  adopt(std::move(changed));
  return true;
}

// Takes `mutex_` itself while the caller holds `change_mutex_`. Keep that order, and never call
// this or list() with `mutex_` already held, since it is not recursive.
void DeviceStore::adopt(std::vector<Device> devices) {
  std::lock_guard lock(mutex_);
  devices_ = std::move(devices);
}

}  // namespace tarn::server
