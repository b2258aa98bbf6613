// Reading a command's arguments key by key, with the failure texts the page
// sees when a key is missing, of the wrong type, or when the call carried a
// raw payload instead of a JSON object; and the failure of a command whose
// state was never registered.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/json.hpp"
#include "desktop/framework/command.hpp"

namespace tarn::framework {

class CommandArgs {
 public:
  // `args_text` is what the page sent; text that is not one JSON document
  // is a raw payload, from which no key can be read.
  CommandArgs(std::string_view command, std::string_view args_text);

  // The text under `key`.
  Result<std::string, CommandError> text(std::string_view key) const;

 private:
  std::string command_;
  std::optional<json::Value> args_;
};

// "state not managed for field `{field}` on command `{command}`; ..."
CommandError state_not_managed(std::string_view field, std::string_view command);

}  // namespace tarn::framework
