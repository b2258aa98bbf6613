// Tarn's tray icon: its four-item menu, what choosing an item and clicking
// the icon do, and the "update" item handed to the update check.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "desktop/app/startup_error.hpp"
#include "desktop/app/update/seams.hpp"
#include "desktop/framework/tray.hpp"

namespace tarn::framework {
class App;
}

namespace tarn::desktop {

inline constexpr std::string_view kTrayId = "tarn";
inline constexpr std::string_view kTrayTooltip = "Tarn";

// "open" "Open Tarn", "pair" "Pair a device", "update" "Tarn is up to date"
// (disabled) and "quit" "Quit Tarn", top to bottom.
std::vector<framework::TrayMenuItem> tray_menu_items();

// Builds the tray icon (the application's window icon, the tooltip, the
// menu) and gives its "update" item; the framework's error when the tray
// cannot be made. Main thread.
Result<std::shared_ptr<update::UpdateMenuItem>, StartupError> build_tray(framework::App& app);

enum class TrayAction { None, ShowWindow, ShowWindowAndPair, InstallUpdate, Quit };

// What choosing the item with this id does (ids compared exactly).
TrayAction tray_menu_action(std::string_view item_id);
// What a pointer event on the icon does: only a left click, once the button
// is released, shows the window.
TrayAction on_tray_icon_event(const framework::TrayIconEvent& event);

// Carries out the choice of an item; a disabled item does nothing. Main thread.
void on_tray_menu_event(framework::App& app, const std::string& item_id);

}  // namespace tarn::desktop
