// CommandError: how a device command fails, with the text the device shows
// to the user, and the ways such errors are made.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "common/json_read.hpp"
#include "common/json_record_write.hpp"
#include "common/result.hpp"
#include "lcu/error.hpp"

namespace tarn::core {

// The ordinals are part of the type.
enum class ErrorKind : std::uint8_t {
  NotConnected = 0,    // no League client connection
  InvalidState = 1,    // a check against the State or the command's own arguments failed
  Rejected = 2,        // the League client refused the request
  ConnectionLost = 3,  // nothing makes it yet
  Unsupported = 4,     // a command the desktop does not know
  Internal = 5,        // any other failure
};

struct CommandError {
  ErrorKind kind = ErrorKind::Internal;
  std::string message;

  friend bool operator==(const CommandError&, const CommandError&) = default;
};

// The outcome of a command or of one of its steps: success carries nothing.
using CommandResult = Result<void, CommandError>;

CommandError invalid_state_error(std::string_view text);
CommandError new_command_error(ErrorKind kind, std::string_view text);

// A refusal by the League client (an answer outside 2xx, 404 included)
// becomes Rejected with the client's own message alone; any other failure
// becomes Internal with the error's display text ("http: …").
CommandError from_lcu_error(lcu::LcuError error);

}  // namespace tarn::core

namespace tarn::json {

template <>
struct EnumNames<core::ErrorKind> {
  static constexpr std::array<std::string_view, 6> names{"not_connected", "invalid_state", "rejected",
                                                         "connection_lost", "unsupported",  "internal"};
};

// {"kind":"invalid_state","message":"not in a lobby"}
template <>
struct Record<core::CommandError> {
  using R = core::CommandError;
  static constexpr std::string_view name = "CommandError";
  static constexpr auto fields = std::tuple{
      Field{"kind", &R::kind},
      Field{"message", &R::message},
  };
};

}  // namespace tarn::json
