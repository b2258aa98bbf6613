// Reading command texts in tests: parse, then read, and show the outcome as
// one text so that table rows can compare it.
#pragma once

#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "common/json_document.hpp"
#include "core/commands/command_reader.hpp"

namespace tarn::core::testing {

// The error text of reading `text` as a command, or "" when it reads.
inline std::string command_error(std::string_view text) {
  const auto document = json::parse_document(text);
  if (!document) {
    ADD_FAILURE() << "not JSON: " << text;
    return "not JSON";
  }
  const auto command = deserialize_command(document->root());
  return command ? std::string() : command.error().description;
}

// The command that `text` reads as; a failed test when it does not read.
inline Command read_command(std::string_view text) {
  const auto document = json::parse_document(text);
  if (!document) {
    ADD_FAILURE() << "not JSON: " << text;
    return Command{};
  }
  auto command = deserialize_command(document->root());
  if (!command) {
    ADD_FAILURE() << text << ": " << command.error().description;
    return Command{};
  }
  return std::move(*command);
}

}  // namespace tarn::core::testing
