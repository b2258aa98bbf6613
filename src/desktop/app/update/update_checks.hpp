// Finding newer releases: the one check behind the window command
// check_update and the periodic task that keeps the tray's "update" item
// and the window informed.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "common/result.hpp"
#include "desktop/app/update/release.hpp"
#include "desktop/app/update/seams.hpp"
#include "desktop/app/update/updater.hpp"

namespace tarn::desktop::update {

// Everything a check or an install needs, fixed at start-up.
struct UpdateSettings {
  // updates_live of the application's configuration: false means no request at all.
  bool live = false;
  UpdaterConfig config;
  UpdaterPlatform platform;
};

// Nothing when the feed is not live or offers nothing newer; the newer
// release; or the error: the updater's own text when it cannot be created,
// "couldn't check for updates: {}" when the check fails.
boost::asio::awaitable<Result<std::optional<UpdateInfo>, std::string>> find_update(const UpdateSettings& settings);

// The window command: find_update's answer, and nothing else happens.
boost::asio::awaitable<Result<std::optional<UpdateInfo>, std::string>> check_update(const UpdateSettings& settings);

// Waits between two periodic checks; false ends the task (tests, shutdown).
using UpdatePause = std::function<boost::asio::awaitable<bool>(std::chrono::seconds)>;

// A steady timer on the awaiting coroutine's executor; false once cancelled.
UpdatePause timer_pause();

inline constexpr std::chrono::seconds kUpdateCheckInterval{21600};

// Checks at once, then `kUpdateCheckInterval` after each check has ended:
// nothing newer → "Tarn is up to date", disabled; a release → "Install
// update {}", enabled, and the event "update" with its UpdateInfo; an error
// → DEBUG "update check: {}" and the item as it was. Runs until `pause`
// answers false.
boost::asio::awaitable<void> check_updates_periodically(UpdateSettings settings, std::shared_ptr<UpdateMenuItem> item,
                                                        std::shared_ptr<WindowEvents> events,
                                                        UpdatePause pause = timer_pause());

}  // namespace tarn::desktop::update
