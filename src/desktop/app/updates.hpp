// The desktop's updates: the settings read once at start-up, the one install
// gate of the process, the periodic check and the window's two commands.
#pragma once

#include <functional>
#include <memory>

#include "desktop/app/directories.hpp"
#include "desktop/app/update/seams.hpp"
#include "desktop/app/update/update_install.hpp"
#include "desktop/framework/command.hpp"

namespace tarn::framework {
class App;
}

namespace tarn::desktop {

// Registered once by the start-up step; lives as long as the process.
struct DesktopUpdates {
  update::Installation installation;
};

// The settings of the running program: the configuration's `updater` block,
// the build's overrides and, in a test build, the feed a test names
// (TARN_TEST_UPDATE_ENDPOINT, TARN_TEST_UPDATE_PUBKEY, TARN_TEST_UPDATE_CA as
// a PEM file). The feed is live when an endpoint names another host than the
// placeholder.
update::UpdateSettings desktop_update_settings(const framework::App& app, const Environment& environment);

// The page's events through the framework.
std::shared_ptr<update::WindowEvents> window_events_of(framework::App& app);

// Registers the updates and spawns the periodic check on the framework's
// runtime; `item` is the tray's "update" item.
void start_updates(framework::App& app, update::UpdateSettings settings, std::shared_ptr<update::UpdateMenuItem> item);

// The tray's "update" item was chosen while enabled: postponed while the
// League client is busy (the window shown with `show_window`), else the
// install task spawned.
void install_update_from_tray(framework::App& app, std::function<void()> show_window);

// The window command check_update, on a thread of the framework's pool: null,
// an `UpdateInfo`, or the check's error text.
framework::CommandAnswer check_update(framework::App& app);

// The window command install_update: null (a successful install ends the
// process first), or the error text.
framework::CommandAnswer install_update(framework::App& app);

}  // namespace tarn::desktop
