// The records the window's commands answer with, written as JSON objects with
// every key in its fixed order and null for an absent value.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/raw/phase.hpp"
#include "desktop/app/pairing_view.hpp"
#include "server/store/device.hpp"

namespace tarn::desktop {

// The text of a gameflow phase: its name as the League client spells it.
using core::phase_name;

// A paired device without its public key.
struct DeviceView {
  std::string id;
  std::string name;
  std::uint64_t paired_at = 0;
  std::optional<std::uint64_t> last_seen;
};

std::vector<DeviceView> device_views(const std::vector<server::Device>& devices);

// The answer of `status`.
struct Status {
  std::string version;
  bool updates_live = false;
  std::string url;
  bool league_connected = false;
  std::optional<std::string> game_version;
  std::optional<std::string> region;
  std::string phase;
  std::vector<DeviceView> devices;
  std::uint64_t sessions = 0;
  PairingView pairing;
};

// The answer of `start_pairing`.
struct Pairing {
  std::string code;
  std::string url;
  std::uint64_t seconds_left = 0;
  std::string qr_svg;
};

// When a release was published: the instant (whole seconds and the
// nanoseconds within that second, so that any year fits) and the offset of
// the time zone it was given in.
struct ReleaseDate {
  std::chrono::sys_seconds instant;
  std::uint32_t nanosecond = 0;  // below 1,000,000,000
  std::chrono::seconds offset{0};
};

// A newer release, for `check_update` and the "update" event.
struct UpdateInfo {
  std::string version;
  std::optional<std::string> notes;
  std::optional<ReleaseDate> date;
};

// "2025-06-01 9:05:00.0 +00:00:00": the local date and time at the offset,
// the hour unpadded, the nanoseconds without their trailing zeros, then the
// offset.
std::string release_date_text(const ReleaseDate& date);

std::string status_json(const Status& status);
std::string pairing_json(const Pairing& pairing);
std::string update_info_json(const UpdateInfo& info);

}  // namespace tarn::desktop
