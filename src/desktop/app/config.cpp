/*
 * Builds the application's configuration in code and judges from such a configuration whether
 * updates can be fetched. The updater's settings travel as a JSON block under the plugins, and
 * updates_live reads that same block back. As built here, the only endpoint names the placeholder
 * host, so updates_live answers false until an endpoint with another host is put in.
 */
#include "desktop/app/config.hpp"

#include "desktop/app/build_info.hpp"
#include "desktop/window_files.hpp"

#include <string>

namespace tarn::desktop {
namespace {

// The maker's minisign public key that every release must verify against
// (the base64 form of the key file, comment line and key line).
constexpr std::string_view kUpdatePublicKey =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgQjVCRjdEQUREREU5OUM5MwpSV1NUbk9uZHJYMi90Wit4ZG5iU3Ez"
    "b3JoYWg1dU4rK3ppSVU0VTJMWXNWS0x2ejhkcGJMcVJ1bgo=";

}  // namespace

framework::AppConfig tarn_config() {
  framework::AppConfig config;
  config.product_name = "Tarn";
  config.version = std::string(program_version());
  config.identifier = "ai.brostavend.tarn.desktop";

  framework::WindowConfig main;
  main.label = "main";
  main.url = "index.html";
  main.title = "Tarn";
  main.width = 460;
  main.height = 700;
  main.min_width = 380;
  main.min_height = 520;
  // The window is created hidden and without focus; show_main_window is what brings it up.
  main.visible = false;
  main.focus = false;
  config.windows.push_back(main);

  config.content_security_policy = std::string(kWindowContentSecurityPolicy);
  config.icons = {"icons/icon.png", "icons/icon.ico"};

  nlohmann::ordered_json updater;
  // The double braces are plain text here, since the string is joined and not formatted, so they
  // reach the updater as written.
  updater["endpoints"] = nlohmann::ordered_json::array(
      {"https://" + std::string(kPlaceholderUpdateHost) + "/updates/{{target}}/{{arch}}/{{current_version}}"});
  updater["pubkey"] = std::string(kUpdatePublicKey);
  // A braced pair whose first item is a string becomes a JSON object, here one with the single key
  // installMode.
  updater["windows"] = nlohmann::ordered_json{{"installMode", "passive"}};
  config.plugins["updater"] = std::move(updater);

  config.package.name = "Tarn";
  config.package.version = std::string(program_version());
  config.package.authors = "";
  config.package.description = "Tarn desktop app: tray, pairing window, and the Tarn stack in one process";
  config.package.component_name = "tarn-desktop";
  return config;
}

bool updates_live(const framework::AppConfig& config) {
  // Each level is tested before it is indexed, because operator[] on a const JSON value must not
  // be given a missing key.
  if (!config.plugins.is_object() || !config.plugins.contains("updater")) return false;
  const auto& updater = config.plugins["updater"];
  if (!updater.is_object() || !updater.contains("endpoints") || !updater["endpoints"].is_array()) return false;
  // One live endpoint is enough; entries that aren't text are skipped, and an empty list gives
  // false.
  for (const auto& endpoint : updater["endpoints"]) {
    if (!endpoint.is_string()) continue;
    if (endpoint.get_ref<const std::string&>().find(kPlaceholderUpdateHost) == std::string::npos) return true;
  }
  return false;
}

}  // namespace tarn::desktop
