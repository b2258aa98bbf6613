// Tarn's compiled-in application configuration: identity, the window "main",
// the security policy of its pages, the package information and the
// updater's settings.
#pragma once

#include <string_view>

#include "desktop/framework/app_config.hpp"

namespace tarn::desktop {

// The update host of every build that is not to ask a release feed.
inline constexpr std::string_view kPlaceholderUpdateHost = "updates.tarn.invalid";

framework::AppConfig tarn_config();

// Whether the configured release feed is live: the updater block has an
// endpoint text that does not name the placeholder host.
bool updates_live(const framework::AppConfig& config);

}  // namespace tarn::desktop
