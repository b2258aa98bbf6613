// What the desktop can see of the relay client: whether a relay is
// configured, whether the desktop is registered with it, and the last failure.
#pragma once

#include <optional>
#include <string>

namespace tarn::server {

struct RelayStatus {
  std::optional<std::string> last_error;
  bool configured = false;
  bool connected = false;

  friend bool operator==(const RelayStatus&, const RelayStatus&) = default;
};

}  // namespace tarn::server
