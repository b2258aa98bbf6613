/*
 * Supplies two stock pieces of command handling: a gate that refuses nothing and the error for an
 * unknown name.
 */
#include "desktop/framework/command.hpp"

#include <fmt/format.h>

namespace tarn::framework {

CommandGate allow_every_command() {
  return [](const Caller&, std::string_view) -> std::optional<std::string> { return std::nullopt; };
}

CommandError command_not_found(std::string_view name) { return CommandError{fmt::format("Command {} not found", name)}; }

}  // namespace tarn::framework
