// Messages from the desktop to a device: the greeting, state updates, command
// results and heartbeats, and their compact JSON, "type" first.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>

#include "common/json_record_write.hpp"
#include "core/commands/error.hpp"
#include "server/protocol/state_slice.hpp"

namespace tarn::server {

inline constexpr std::uint32_t kProtocolVersion = 1;

// What a device that sent something this desktop cannot read is told, under
// the request number it sent.
inline constexpr std::string_view kUnsupportedText = "Tarn on your PC doesn't support this yet. Update it.";

struct HelloMsg {
  static constexpr std::string_view kType = "hello";
  std::uint32_t protocol = kProtocolVersion;
  std::string desktop_name;
  // The game version of the asset catalog the desktop serves; none while it
  // holds no catalog.
  std::optional<std::string> assets_version;

  friend bool operator==(const HelloMsg&, const HelloMsg&) = default;
};

struct StateMsg {
  static constexpr std::string_view kType = "state";
  StateSlice slice;

  friend bool operator==(const StateMsg&, const StateMsg&) = default;
};

struct ResultMsg {
  static constexpr std::string_view kType = "result";
  std::uint64_t id = 0;  // the request number of the command answered
  core::CommandResult result;

  friend bool operator==(const ResultMsg&, const ResultMsg&) = default;
};

struct HeartbeatMsg {
  static constexpr std::string_view kType = "heartbeat";
  friend bool operator==(const HeartbeatMsg&, const HeartbeatMsg&) = default;
};

// Tagged by "type", the kType of each alternative.
using ServerMsg = std::variant<HelloMsg, StateMsg, ResultMsg, HeartbeatMsg>;

// The answer to a message whose command could not be read but whose "id"
// could: kind unsupported, kUnsupportedText.
ResultMsg unsupported_result(std::uint64_t id);

// Compact JSON; cannot fail (a float that is not finite is written as null,
// invalid UTF-8 as U+FFFD).
std::string serialize_server_msg(const ServerMsg& msg);

// The state message of the slice at `index` of `state`, written from the
// State without copying the part: the same text as serialize_server_msg of a
// StateMsg carrying that slice.
std::string serialize_state_msg(const core::State& state, std::size_t index);

}  // namespace tarn::server

namespace tarn::json {

// {"Ok":null} or {"Err":{"kind":…,"message":…}}.
template <>
struct ValueWriter<core::CommandResult> {
  static void write(Writer& out, const core::CommandResult& result);
};

template <>
struct Record<server::HelloMsg> {
  using R = server::HelloMsg;
  static constexpr std::string_view name = "hello";
  static constexpr auto fields = std::tuple{
      Field{"protocol", &R::protocol},
      Field{"desktop_name", &R::desktop_name},
      Field{"assets_version", &R::assets_version},
  };
};

template <>
struct Record<server::StateMsg> {
  using R = server::StateMsg;
  static constexpr std::string_view name = "state";
  static constexpr auto fields = std::tuple{
      Field{"slice", &R::slice},
  };
};

template <>
struct Record<server::ResultMsg> {
  using R = server::ResultMsg;
  static constexpr std::string_view name = "result";
  static constexpr auto fields = std::tuple{
      Field{"id", &R::id},
      Field{"result", &R::result},
  };
};

template <>
struct Record<server::HeartbeatMsg> {
  static constexpr std::string_view name = "heartbeat";
  static constexpr auto fields = std::tuple{};
};

}  // namespace tarn::json
