// The updater's settings as the application's configuration holds them: the
// `updater` block read into an UpdaterConfig, and a test build's overrides.
#pragma once

#include <string>

#include "common/json.hpp"
#include "desktop/app/update/update_checks.hpp"

namespace tarn::desktop::update {

// Reads the `updater` block: the text entries of "endpoints" (others are
// skipped), "pubkey", and "windows"."installMode" ("passive" when absent).
// A block that is not an object, or lacks them, gives empty values: the
// updater then refuses to be created, with its own text.
UpdaterConfig updater_config_from_json(const json::Value& block);

// Puts the build's own endpoint and key (CMake options TARN_UPDATE_ENDPOINT
// and TARN_UPDATE_PUBKEY) in place of the configured ones; a release build
// changes nothing.
void apply_build_overrides(UpdaterConfig& config);

// The settings of the running program: the configuration's block with the
// build's overrides, whether the feed is live, and this platform running
// `current_version`.
UpdateSettings update_settings(const json::Value& updater_block, bool live, std::string current_version);

}  // namespace tarn::desktop::update
