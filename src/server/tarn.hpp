// The device server's shared state: one per started server, shared by the
// HTTP workers, every pairing and device session and the desktop's handle.
// Each part guards itself; the whole is never locked.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "assets/asset_cache.hpp"
#include "common/log_rate.hpp"
#include "server/core_link.hpp"
#include "server/store/device_store.hpp"
#include "server/pairing/pairing_manager.hpp"
#include "server/session/handshake_replays.hpp"
#include "server/session/session_registry.hpp"
#include "server/session/state_messages.hpp"

namespace tarn::server {

// How long sessions wait on a device. Tests shorten them.
struct SessionTimings {
  // Each wait for a handshake or pairing frame.
  std::chrono::steady_clock::duration frame_wait = std::chrono::seconds(10);
  std::chrono::steady_clock::duration heartbeat_period = std::chrono::seconds(10);
  // Silence longer than this at a heartbeat ends the session.
  std::chrono::steady_clock::duration silence_limit = std::chrono::seconds(45);
};

struct Tarn {
  Tarn(std::unique_ptr<DeviceStore> devices, std::string desktop_name, std::optional<std::filesystem::path> web_dir,
       std::shared_ptr<const CoreLink> core, assets::AssetCache assets, SessionTimings timings = {})
      : devices(std::move(devices)),
        desktop_name(std::move(desktop_name)),
        web_dir(std::move(web_dir)),
        core(std::move(core)),
        assets(std::move(assets)),
        timings(timings) {}

  std::unique_ptr<DeviceStore> devices;
  const std::string desktop_name;
  const std::optional<std::filesystem::path> web_dir;
  PairingManager pairing;
  std::shared_ptr<const CoreLink> core;
  assets::AssetCache assets;
  SessionRegistry sessions;
  HandshakeReplays handshake_replays;
  StateMessageCache state_messages;
  const SessionTimings timings;
  // Refusals any peer can repeat as fast as it likes keep their log lines
  // within these.
  static constexpr std::size_t kRefusalLines = 5;
  static constexpr std::chrono::seconds kRefusalPeriod{10};
  log::LogRate refused_pairing_log{kRefusalLines, kRefusalPeriod};
  log::LogRate refused_session_log{kRefusalLines, kRefusalPeriod};
};

}  // namespace tarn::server
