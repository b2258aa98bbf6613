// The file's records, described once as field tables: the generic reader
// reads them and the writer below walks the same tables in order.
#include "server/store/store_file.hpp"

#include <nlohmann/json.hpp>

#include "common/json.hpp"
#include "common/json_read.hpp"
#include "crypto/hex.hpp"

namespace tarn::server {
namespace {

// A key written as 64 hexadecimal digits.
struct HexKey {
  crypto::PublicKey bytes{};
};
// Written exactly like a HexKey, but a type of its own, so that Reader and to_json are chosen by
// type and the decoded bytes are held in a SecretKey.
struct HexSecret {
  crypto::SecretKey bytes;
};

struct KeyPairEntry {
  HexKey public_key;
  HexSecret secret;
};

struct DeviceEntry {
  std::string id;
  std::string name;
  HexKey public_key;
  std::uint64_t paired_at = 0;
  // An empty value is written as null, not left out, so a file from the writer carries every key
  // in the table below.
  std::optional<std::uint64_t> last_seen;
};

struct FileEntry {
  std::string desktop_id;
  KeyPairEntry keypair;
  std::vector<DeviceEntry> devices;
};

}  // namespace
}  // namespace tarn::server

namespace tarn::json {

using server::DeviceEntry;
using server::FileEntry;
using server::HexKey;
using server::HexSecret;
using server::KeyPairEntry;

template <>
struct Record<KeyPairEntry> {
  static constexpr std::string_view name = "KeyPair";
  // The strings are the file's format and the tuple's order is the order of writing. Reordering
  // entries changes the written text, and renaming a key makes it differ from files already
  // stored.
  static constexpr auto fields = std::tuple{Field{"public", &KeyPairEntry::public_key}, Field{"secret", &KeyPairEntry::secret}};
  static constexpr bool requires_every_key = true;
};

template <>
struct Record<DeviceEntry> {
  static constexpr std::string_view name = "Device";
  static constexpr auto fields = std::tuple{
      Field{"id", &DeviceEntry::id},
      Field{"name", &DeviceEntry::name},
      Field{"public_key", &DeviceEntry::public_key},
      Field{"paired_at", &DeviceEntry::paired_at},
      Field{"last_seen", &DeviceEntry::last_seen},
  };
  static constexpr bool requires_every_key = true;
};

template <>
struct Record<FileEntry> {
  static constexpr std::string_view name = "StoreFile";
  static constexpr auto fields = std::tuple{
      Field{"desktop_id", &FileEntry::desktop_id},
      Field{"keypair", &FileEntry::keypair},
      Field{"devices", &FileEntry::devices},
  };
  static constexpr bool requires_every_key = true;
};

template <>
struct Reader<HexKey> {
  static Result<HexKey, ReadError> read(const Value& value) {
    if (!value.is_string()) return invalid_type(value, "a string");
    const auto key = crypto::decode_key_hex(value.get_ref<const std::string&>());
    if (!key) return ReadError{"expected 64 hex characters"};
    return HexKey{*key};
  }
};

template <>
struct Reader<HexSecret> {
  static Result<HexSecret, ReadError> read(const Value& value) {
    auto key = Reader<HexKey>::read(value);
    // The error passes through unchanged, so a bad secret is reported in the same words as a bad
    // public key, without quoting the text.
    if (!key) return key.error();
    HexSecret secret{crypto::SecretKey(key->bytes)};
    // Has to follow the construction of `secret`: wiped earlier, the array would hand zeros to
    // SecretKey.
    OPENSSL_cleanse(key->bytes.data(), key->bytes.size());
    return secret;
  }
};

}  // namespace tarn::json

namespace tarn::server {
namespace {

using Ordered = nlohmann::ordered_json;

// These plain overloads stand before the templates because argument-dependent lookup does not
// search this namespace for strings, integers or optionals of them.
Ordered to_json(const std::string& text) { return text; }
Ordered to_json(std::uint64_t number) { return number; }
Ordered to_json(const HexKey& key) { return crypto::encode_hex(key.bytes); }
Ordered to_json(const HexSecret& secret) { return crypto::encode_hex(secret.bytes.view()); }
template <class T>
Ordered to_json(const std::optional<T>& value) {
  // Both arms have to be Ordered, hence the explicit null.
  return value ? to_json(*value) : Ordered(nullptr);
}
// Declared early because records and lists nest: a FileEntry holds a vector whose items are
// records again.
template <json::RecordType T>
Ordered to_json(const T& record);
template <class T>
Ordered to_json(const std::vector<T>& list) {
  // A default-made value would be null, so a store without devices would be written as `null`
  // instead of `[]`.
  Ordered array = Ordered::array();
  for (const T& item : list) array.push_back(to_json(item));
  return array;
}
template <json::RecordType T>
Ordered to_json(const T& record) {
  Ordered object = Ordered::object();
  // The comma fold runs left to right and ordered_json keeps insertion order, which together fix
  // the member order.
  std::apply([&](const auto&... field) { ((object[std::string(field.key)] = to_json(record.*field.member)), ...); },
             json::Record<T>::fields);
  return object;
}

FileEntry entry_of(const StoreContents& contents) {
  FileEntry file{contents.desktop_id, {HexKey{contents.keypair.public_key}, HexSecret{contents.keypair.secret}}, {}};
  for (const Device& device : contents.devices) {
    // Filled by position: `id` and `name` are both strings, so swapping them would still compile.
    // A new field needs a place here, in the table and in read_store_file.
    file.devices.push_back(
        DeviceEntry{device.id, device.name, HexKey{device.public_key}, device.paired_at, device.last_seen});
  }
  return file;
}

}  // namespace

Result<StoreContents, StoreFormatError> read_store_file(std::string_view text) {
  auto value = json::parse(text, json::ReadOptions{.max_depth = 16, .refuse_duplicate_keys = true});
  if (!value) return StoreFormatError{value.error().reason};
  auto file = json::read<FileEntry>(*value);
  // Runs before `file` is checked, so a text refused for some other field has its secret wiped
  // too, and after the read, which still needs the digits. The contains() tests matter because
  // operator[] on a mutable object inserts a missing key.
  if (value->is_object() && value->contains("keypair")) {
    // The parsed value held the secret's text; wipe what can be reached.
    if (auto& pair = (*value)["keypair"]; pair.is_object() && pair.contains("secret") && pair["secret"].is_string()) {
      auto& secret = pair["secret"].get_ref<std::string&>();
      OPENSSL_cleanse(secret.data(), secret.size());
    }
  }
  if (!file) return StoreFormatError{file.error().description};
  // The key pair is taken as stored; its public half is what devices know.
  StoreContents contents{file->desktop_id, crypto::KeyPair{file->keypair.public_key.bytes, file->keypair.secret.bytes}, {}};
  for (DeviceEntry& device : file->devices) {
    contents.devices.push_back(Device{std::move(device.id), std::move(device.name), device.public_key.bytes,
                                      device.paired_at, device.last_seen});
  }
  return contents;
}

std::string write_store_file(const StoreContents& contents) {
  // Non-ASCII names are written as UTF-8, not escaped. Invalid UTF-8 becomes the replacement
  // character; the default handler would throw.
  return to_json(entry_of(contents)).dump(2, ' ', false, Ordered::error_handler_t::replace);
}

}  // namespace tarn::server
