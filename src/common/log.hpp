// Logging: one spdlog logger per target ("tarn_lcu::supervisor", ...), all
// writing through one shared sink to standard output as
//   2026-12-17T03:18:29.123456Z  INFO tarn_lcu::supervisor: message key=value
// in colour unless NO_COLOR is set to a non-empty value. The level filter comes
// from SPDLOG_LEVEL ("debug", "info,tarn_lcu::discovery=debug", ...), default
// "info".
#pragma once

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include <spdlog/logger.h>
#include <spdlog/sinks/sink.h>

namespace tarn::log {

using Logger = std::shared_ptr<spdlog::logger>;

// The logger of one target, created on first use.
Logger get(std::string_view target);

// One named field of a log event.
struct Field {
  std::string_view name;
  std::string value;
};

// The message followed by its fields as " name=value".
std::string with_fields(std::string_view message, std::initializer_list<Field> fields);

// Adds or removes a sink beside standard output (tests capture lines this way).
void add_sink(std::shared_ptr<spdlog::sinks::sink> sink);
void remove_sink(const std::shared_ptr<spdlog::sinks::sink>& sink);

// Sets the level of every logger, present and future; tests use it to see
// DEBUG lines whatever SPDLOG_LEVEL says.
void set_level_for_all(spdlog::level::level_enum level);

}  // namespace tarn::log
