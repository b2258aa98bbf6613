// The answer of commands whose handlers are still to come.
#include "core/commands/pending_commands.hpp"

namespace tarn::core::commands {

CommandError not_implemented() { return new_command_error(ErrorKind::Internal, "not implemented"); }

}  // namespace tarn::core::commands
