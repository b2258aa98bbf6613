// The window's page (index.html, app.js, style.css), compressed into the
// program when it is built.
#pragma once

#include <string_view>

#include "desktop/framework/embedded_assets.hpp"

namespace tarn::desktop {

const framework::EmbeddedAssetTable& window_files();

// The configured security policy of the window's pages, before the table's
// hash sources are added.
inline constexpr std::string_view kWindowContentSecurityPolicy =
    "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; script-src 'self'";

}  // namespace tarn::desktop
