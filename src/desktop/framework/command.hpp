// Commands from a window's page: `window.__TARN__.core.invoke(name, args)`
// reaches the application's handler with the name, the arguments as JSON text
// and who called; the answer goes back as JSON text, or a failure as its
// plain text.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "common/result.hpp"

namespace tarn::framework {

class App;

// The page that called: its window's label and its origin ("tarn://localhost"
// for the application's own pages, else the page's scheme, host and port).
struct Caller {
  std::string window_label;
  std::string origin;
};

// A command's failure, as the page sees it.
struct CommandError {
  std::string message;
};

// A command's answer: one JSON value as text ("null", "{\"a\":1}"), or its error.
// An error converts by itself; an answer is made with `json_answer`.
using CommandAnswer = Result<std::string, CommandError>;

inline CommandAnswer json_answer(std::string json) { return CommandAnswer(boost::system::in_place_value, std::move(json)); }

// A command that takes its time: run on the framework's thread pool, its
// answer delivered on the main thread.
struct AsyncCommand {
  std::function<CommandAnswer()> run;
};

using CommandOutcome = std::variant<CommandAnswer, AsyncCommand>;

// The application's one command handler; runs on the main thread. Names it
// does not know answer `command_not_found(name)`.
using CommandHandler =
    std::function<CommandOutcome(App& app, const std::string& name, const std::string& args_json, const Caller& caller)>;

// Asked before any command runs: the refusal text, or nothing to let it run.
// `command` is the full name as sent ("status", "plugin:event|listen").
using CommandGate = std::function<std::optional<std::string>(const Caller& caller, std::string_view command)>;

// Lets every call through.
CommandGate allow_every_command();

// "Command {} not found".
CommandError command_not_found(std::string_view name);

// The framework's own event commands, which the page's `event.listen` uses.
inline constexpr std::string_view kListenCommand = "plugin:event|listen";
inline constexpr std::string_view kUnlistenCommand = "plugin:event|unlisten";

}  // namespace tarn::framework
