// Update settings fixed when the program is built: a test build names its own
// feed, its own signing key and its own certificate authority. Each is empty
// in a release build.
#pragma once

#include <optional>
#include <string_view>

namespace tarn::desktop::update {

// The endpoint template to use instead of the configuration's endpoints.
std::optional<std::string_view> update_endpoint_override();
// The minisign public key (base64 of the key file) to use instead of the configuration's.
std::optional<std::string_view> update_pubkey_override();
// A PEM certificate authority trusted beside the system's roots; empty when none.
std::string_view update_test_authority_pem();

}  // namespace tarn::desktop::update
