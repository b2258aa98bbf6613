// How the desktop ends a device session: the WebSocket close code and the
// reason text the device is shown.
#pragma once

#include <cstdint>
#include <string_view>

namespace tarn::server {

struct CloseReason {
  std::uint16_t code;
  std::string_view reason;

  friend constexpr bool operator==(const CloseReason&, const CloseReason&) = default;
};

inline constexpr CloseReason kClosedByDevice{1000, "closed by device"};
inline constexpr CloseReason kDeviceStoppedResponding{1000, "device stopped responding"};
inline constexpr CloseReason kSendFailed{1000, "send failed"};
inline constexpr CloseReason kShuttingDown{1001, "Tarn is shutting down"};
inline constexpr CloseReason kProtocolError{1002, "protocol error"};
inline constexpr CloseReason kHandshakeTimedOut{1008, "handshake timed out"};
inline constexpr CloseReason kDecryptionFailed{1008, "decryption failed"};
inline constexpr CloseReason kHandshakeReplyFailed{1011, "handshake failed"};
inline constexpr CloseReason kNotPaired{4001, "not paired"};
inline constexpr CloseReason kDeviceRevoked{4002, "device revoked"};
inline constexpr CloseReason kHandshakeRefused{4003, "handshake failed"};

}  // namespace tarn::server
