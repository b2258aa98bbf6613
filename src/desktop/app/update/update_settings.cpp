// The `updater` block of the configuration, read for the updater.
#include "desktop/app/update/update_settings.hpp"

#include "desktop/app/update/build_overrides.hpp"

namespace tarn::desktop::update {

UpdaterConfig updater_config_from_json(const json::Value& block) {
  UpdaterConfig config;
  if (!block.is_object()) return config;
  if (const auto endpoints = block.find("endpoints"); endpoints != block.end() && endpoints->is_array()) {
    for (const auto& endpoint : *endpoints) {
      if (endpoint.is_string()) config.endpoints.push_back(endpoint.get<std::string>());
    }
  }
  if (const auto pubkey = block.find("pubkey"); pubkey != block.end() && pubkey->is_string()) {
    config.pubkey = pubkey->get<std::string>();
  }
  if (const auto windows = block.find("windows"); windows != block.end() && windows->is_object()) {
    if (const auto mode = windows->find("installMode"); mode != windows->end() && mode->is_string()) {
      config.install_mode = mode->get<std::string>();
    }
  }
  return config;
}

void apply_build_overrides(UpdaterConfig& config) {
  // The override replaces the whole list, so no configured endpoint remains as a fallback.
  if (auto endpoint = update_endpoint_override()) config.endpoints = {std::string(*endpoint)};
  if (auto pubkey = update_pubkey_override()) config.pubkey = std::string(*pubkey);
}

UpdateSettings update_settings(const json::Value& updater_block, bool live, std::string current_version) {
  UpdateSettings settings;
  settings.live = live;
  settings.config = updater_config_from_json(updater_block);
  // Must follow the reading of the block, which builds a fresh config and would wipe the
  // overrides. `live` is stored as given and not derived from the endpoints.
  apply_build_overrides(settings.config);
  settings.platform = running_platform(std::move(current_version));
  return settings;
}

}  // namespace tarn::desktop::update
