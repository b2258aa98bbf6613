// How the desktop ends a device session: the WebSocket close code and the
// reason text the device is shown.
#pragma once

#include <string_view>

#include "server/http/socket.hpp"

namespace tarn::server {

// Pairs a close code with its reason text as a compile-time constant, so an ending is picked by
// name and compared as a whole. The text is a view: the literals here live as long as the program,
// and a reason built elsewhere must point at text that outlives it.
struct CloseReason {
  CloseCode code;
  std::string_view reason;

  friend constexpr bool operator==(const CloseReason&, const CloseReason&) = default;
};

// WebSocket leaves 4000 to 4999 to applications, so these codes cannot clash with a standard one.
inline constexpr CloseCode kNotPairedCode = close_code_other(4001);
inline constexpr CloseCode kDeviceRevokedCode = close_code_other(4002);
inline constexpr CloseCode kHandshakeRefusedCode = close_code_other(4003);

inline constexpr CloseReason kClosedByDevice{CloseCode::Normal, "closed by device"};
inline constexpr CloseReason kDeviceStoppedResponding{CloseCode::Normal, "device stopped responding"};
inline constexpr CloseReason kSendFailed{CloseCode::Normal, "send failed"};
inline constexpr CloseReason kShuttingDown{CloseCode::Away, "Tarn is shutting down"};
inline constexpr CloseReason kProtocolError{CloseCode::Protocol, "protocol error"};
inline constexpr CloseReason kHandshakeTimedOut{CloseCode::Policy, "handshake timed out"};
inline constexpr CloseReason kDecryptionFailed{CloseCode::Policy, "decryption failed"};
// Has the same text as kHandshakeRefused, so only the code tells the two apart.
inline constexpr CloseReason kHandshakeReplyFailed{CloseCode::Error, "handshake failed"};
inline constexpr CloseReason kNotPaired{kNotPairedCode, "not paired"};
inline constexpr CloseReason kDeviceRevoked{kDeviceRevokedCode, "device revoked"};
inline constexpr CloseReason kHandshakeRefused{kHandshakeRefusedCode, "handshake failed"};

}  // namespace tarn::server
