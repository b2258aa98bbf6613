// download_and_restart and the tray's and the window's ways into it.
#include "desktop/app/update/update_install.hpp"

#include <exception>

#include <fmt/format.h>

#include "common/json_write.hpp"
#include "common/log.hpp"

namespace tarn::desktop::update {
namespace {

// Leaves the gate when the install attempt ends, however it ends.
class GateTicket {
 public:
  // The ticket does not enter the gate itself: construct it only after try_enter() has answered
  // true. A ticket built after a refusal would open the gate that another install still holds.
  explicit GateTicket(InstallGate& gate) : gate_(gate) {}
  ~GateTicket() { gate_.leave(); }
  // A copy would call leave() a second time and could let a new install in while this one is still
  // running.
  GateTicket(const GateTicket&) = delete;
  GateTicket& operator=(const GateTicket&) = delete;

 private:
  InstallGate& gate_;
};

// Event payloads are JSON text, so a plain error message has to go through the JSON writer before
// it can be emitted.
std::string json_text(std::string_view text) {
  std::string out;
  json::append_string(out, text);
  return out;
}

}  // namespace

// Holds `installation` by reference across every co_await, so the caller must keep it alive until
// the coroutine ends.
boost::asio::awaitable<Result<void, std::string>> download_and_restart(const Installation& installation) {
  auto updater = Updater::create(installation.settings.config, installation.settings.platform);
  if (!updater) co_return std::move(updater.error());
  auto checked = co_await updater->check();
  if (!checked) co_return fmt::format("couldn't check for updates: {}", checked.error());
  if (!*checked) co_return std::string("Tarn is already up to date");

  // The gate is entered after the check, so two callers may both ask the feed, but just one goes
  // on to download. The refused one returns before a ticket exists and leaves the gate shut for
  // its holder.
  if (!installation.gate->try_enter()) co_return std::string("update failed: an update is already being installed");
  GateTicket ticket(*installation.gate);
  auto installed = co_await updater->download_and_install(**checked);
  if (!installed) co_return fmt::format("update failed: {}", installed.error());

  // The installer runs and replaces this program; it starts the new version.
  auto logger = log::get("tarn_desktop");
  logger->info(log::with_fields("installer started, exiting", {{"version", (*checked)->version}}));
  // Flush before ending the process: the default end_process is std::_Exit, which runs no
  // destructors or exit handlers, so buffered log lines would be lost.
  logger->flush();
  // When end_process returns, as a test's recorder does, the coroutine reports success and the
  // ticket opens the gate again.
  installation.end_process(0);
  co_return Result<void, std::string>{};
}

boost::asio::awaitable<Result<void, std::string>> install_update(const Installation& installation) {
  co_return co_await download_and_restart(installation);
}

// A phase not listed here counts as not busy, so a newly added phase lets the tray install until
// it gets its own case.
bool is_busy_phase(core::Phase phase) {
  switch (phase) {
    case core::Phase::ReadyCheck:
    case core::Phase::ChampSelect:
    case core::Phase::GameStart:
    case core::Phase::InProgress:
    case core::Phase::Reconnect: return true;
    default: return false;
  }
}

// An unknown phase (nullopt) does not postpone: the install starts just as it does for a phase
// that is not busy.
TrayInstallOutcome install_from_tray(std::optional<core::Phase> phase, const TrayInstallHooks& hooks) {
  if (phase && is_busy_phase(*phase)) {
    log::get("tarn_desktop")
        ->info(log::with_fields("not updating: the client is busy", {{"phase", std::string(core::phase_name(*phase))}}));
    hooks.show_window();
    hooks.events->emit("update-postponed", "null");
    return TrayInstallOutcome::Postponed;
  }
  hooks.start_install();
  return TrayInstallOutcome::Started;
}

// Takes the installation by value because the task may outlive its spawner; download_and_restart
// then refers to the copy in this coroutine's frame.
boost::asio::awaitable<void> run_tray_install(Installation installation, std::shared_ptr<WindowEvents> events) {
  std::string error;
  // Exceptions end in the same report as ordinary errors. The task is spawned detached, so one
  // that escaped would be dropped without a log line or an event.
  try {
    auto installed = co_await download_and_restart(installation);
    if (installed) co_return;
    error = std::move(installed.error());
  } catch (const std::exception& ex) {
    error = fmt::format("update failed: {}", ex.what());
  }
  log::get("tarn_desktop")->warn("update failed: {}", error);
  events->emit("update-failed", json_text(error));
}

}  // namespace tarn::desktop::update
