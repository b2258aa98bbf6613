// The pairing state as the window sees it: the payload of the "pairing" event
// and the "pairing" of the status answer.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <variant>

#include "common/json_write.hpp"
#include "server/pairing/pairing_state.hpp"

namespace tarn::desktop {

namespace pairing_views {
struct Idle {
  friend bool operator==(const Idle&, const Idle&) = default;
};
struct Waiting {
  std::string code;
  std::uint64_t seconds_left = 0;
  friend bool operator==(const Waiting&, const Waiting&) = default;
};
struct InProgress {
  friend bool operator==(const InProgress&, const InProgress&) = default;
};
struct Paired {
  std::string name;
  friend bool operator==(const Paired&, const Paired&) = default;
};
struct Failed {
  std::string reason;
  friend bool operator==(const Failed&, const Failed&) = default;
};
struct Expired {
  friend bool operator==(const Expired&, const Expired&) = default;
};
}  // namespace pairing_views

using PairingView = std::variant<pairing_views::Idle, pairing_views::Waiting, pairing_views::InProgress,
                                 pairing_views::Paired, pairing_views::Failed, pairing_views::Expired>;

// A waiting code's seconds are whole seconds from `now` to its expiry,
// fractions dropped, 0 once the expiry has come.
PairingView pairing_view(const server::PairingState& state,
                         std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());

// One object, "kind" first, then the kind's fields.
void write_pairing_view(json::Writer& out, const PairingView& view);
std::string pairing_view_json(const PairingView& view);

}  // namespace tarn::desktop
