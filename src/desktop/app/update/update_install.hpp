// Installing a newer release: from the tray (not while the League client is
// busy) and from the window's command, one install at a time.
#pragma once

#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "common/result.hpp"
#include "core/raw/phase.hpp"
#include "desktop/app/update/seams.hpp"
#include "desktop/app/update/update_checks.hpp"

namespace tarn::desktop::update {

// Lets one install run at a time; the others are refused at once.
class InstallGate {
 public:
  bool try_enter() { return !busy_.exchange(true); }
  void leave() { busy_.store(false); }

 private:
  std::atomic<bool> busy_{false};
};

// What an install needs beside the settings: the gate shared by every install
// of the process, and how the process ends once the installer runs (the
// framework's exit; tests record the code instead). By default the process
// ends at once, as the quit path does: every file Tarn keeps is written whole.
struct Installation {
  UpdateSettings settings;
  std::shared_ptr<InstallGate> gate = std::make_shared<InstallGate>();
  std::function<void(int exit_code)> end_process = [](int exit_code) { std::_Exit(exit_code); };
};

// Checks the feed again (whether or not it is live), downloads, verifies and
// starts the installer, then ends the process with exit code 0. Errors: the
// updater's text when it cannot be created; "couldn't check for updates: {}";
// "Tarn is already up to date"; "update failed: {}" for the download, the
// signature, writing or starting the installer, and for a second install
// while one runs.
boost::asio::awaitable<Result<void, std::string>> download_and_restart(const Installation& installation);

// The window command install_update: download_and_restart whatever the
// League client is doing; its error text goes to the window.
boost::asio::awaitable<Result<void, std::string>> install_update(const Installation& installation);

// ReadyCheck, ChampSelect, GameStart, InProgress and Reconnect.
bool is_busy_phase(core::Phase phase);

// What the tray's update action may do.
struct TrayInstallHooks {
  std::function<void()> show_window;      // show_main_window
  std::function<void()> start_install;    // spawns run_tray_install on the framework's runtime
  std::shared_ptr<WindowEvents> events;
};

enum class TrayInstallOutcome { Postponed, Started };

// The tray's "update" item was chosen; `phase` is the League client's phase
// when the desktop's state is registered. A busy phase postpones: INFO "not
// updating: the client is busy" with the phase, the window shown and
// "update-postponed" emitted. Otherwise the install starts; this never waits.
TrayInstallOutcome install_from_tray(std::optional<core::Phase> phase, const TrayInstallHooks& hooks);

// The tray's install task: download_and_restart, and on failure WARN "update
// failed: {}" and the event "update-failed" with the error text.
boost::asio::awaitable<void> run_tray_install(Installation installation, std::shared_ptr<WindowEvents> events);

}  // namespace tarn::desktop::update
