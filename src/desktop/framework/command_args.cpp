/*
 * Reads a command's arguments for its handler. The constructor parses the text once and keeps the
 * result, and `text` then checks the payload, its shape, the key and the value's type in that
 * order, so the first failing check decides the message.
 */
#include "desktop/framework/command_args.hpp"

#include <fmt/format.h>

namespace tarn::framework {
namespace {

std::string_view kind_of(const json::Value& value) {
  switch (value.type()) {
    case json::Value::value_t::null:
      return "null";
    case json::Value::value_t::boolean:
      return "a boolean";
    case json::Value::value_t::string:
      return "a string";
    case json::Value::value_t::array:
      return "an array";
    case json::Value::value_t::object:
      return "an object";
    // Signed, unsigned and floating-point values are separate kinds here but share one wording.
    default:
      return "a number";
  }
}

}  // namespace

CommandArgs::CommandArgs(std::string_view command, std::string_view args_text) : command_(command) {
  auto parsed = json::parse(args_text);
  // A failed parse is not reported here; `args_` stays empty and each later read returns the
  // error.
  if (parsed) args_ = std::move(*parsed);
}

Result<std::string, CommandError> CommandArgs::text(std::string_view key) const {
  if (!args_) {
    return CommandError{fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload",
                                    command_, key)};
  }
  if (!args_->is_object()) {
    return CommandError{fmt::format("invalid args `{}` for command `{}`: the arguments are {}, not an object", key,
                                    command_, kind_of(*args_))};
  }
  const auto found = args_->find(std::string(key));
  if (found == args_->end()) {
    return CommandError{fmt::format("command {} missing required key {}", command_, key)};
  }
  // A key holding null counts as present: {"id": null} reports "found null", not a missing key.
  if (!found->is_string()) {
    return CommandError{
        fmt::format("invalid args `{}` for command `{}`: expected a string, found {}", key, command_, kind_of(*found))};
  }
  return Result<std::string, CommandError>(boost::system::in_place_value, found->get<std::string>());
}

CommandError state_not_managed(std::string_view field, std::string_view command) {
  return CommandError{fmt::format(
      "state not managed for field `{}` on command `{}`. Register the state with `App::manage` before using this "
      "command.",
      field, command)};
}

}  // namespace tarn::framework
