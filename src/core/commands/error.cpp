// Making CommandErrors.
#include "core/commands/error.hpp"

namespace tarn::core {

CommandError invalid_state_error(std::string_view text) { return new_command_error(ErrorKind::InvalidState, text); }

CommandError new_command_error(ErrorKind kind, std::string_view text) {
  return CommandError{kind, std::string(text)};
}

CommandError from_lcu_error(lcu::LcuError error) {
  // The user sees what the League client said, not the request that failed.
  if (error.kind() == lcu::LcuError::Kind::Status) return CommandError{ErrorKind::Rejected, error.message()};
  return CommandError{ErrorKind::Internal, error.to_string()};
}

}  // namespace tarn::core
