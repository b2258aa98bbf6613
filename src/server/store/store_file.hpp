// The text of "devices.json": the desktop's identifier and key pair and the
// paired devices, read leniently about layout and strictly about content,
// written in one fixed layout.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "crypto/identity.hpp"
#include "server/store/device.hpp"

namespace tarn::server {

struct StoreContents {
  std::string desktop_id;
  crypto::KeyPair keypair;
  std::vector<Device> devices;
};

// Why a text is not a store file ("expected 64 hex characters", a JSON
// syntax error with its place, "missing field `devices`", ...).
struct StoreFormatError {
  std::string reason;
};

Result<StoreContents, StoreFormatError> read_store_file(std::string_view text);

// Two-space indented JSON, members in the file's fixed order, no final line
// break.
std::string write_store_file(const StoreContents& contents);

}  // namespace tarn::server
