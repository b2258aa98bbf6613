// The progress of pairing as the desktop follows it.
#pragma once

#include <chrono>
#include <string>
#include <variant>

#include "server/store/device.hpp"

namespace tarn::server {

namespace pairing {
// The state before the first code and after clear_code.
struct Idle {
  friend bool operator==(const Idle&, const Idle&) = default;
};
struct Waiting {
  std::string code;
  // At this very moment the code no longer counts: take_code needs a time before it.
  std::chrono::steady_clock::time_point expires_at;
  friend bool operator==(const Waiting&, const Waiting&) = default;
};
// Published as take_code hands out the code.
struct InProgress {
  friend bool operator==(const InProgress&, const InProgress&) = default;
};
struct Paired {
  Device device;
  friend bool operator==(const Paired&, const Paired&) = default;
};
struct Failed {
  // The same text the device reads in the close frame.
  std::string reason;
  friend bool operator==(const Failed&, const Failed&) = default;
};
// Published when take_code finds the deadline passed, not by the passing itself.
struct Expired {
  friend bool operator==(const Expired&, const Expired&) = default;
};
}  // namespace pairing

using PairingState = std::variant<pairing::Idle, pairing::Waiting, pairing::InProgress, pairing::Paired,
                                  pairing::Failed, pairing::Expired>;

}  // namespace tarn::server
