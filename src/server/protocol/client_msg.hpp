// Messages from a device to the desktop, and what becomes of one that cannot
// be read: an "unsupported" answer when it carries a usable request number,
// the end of the session otherwise.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>

#include "common/doc_read.hpp"
#include "common/read_error.hpp"
#include "common/result.hpp"
#include "core/commands/command.hpp"

namespace tarn::server {

// The only message a device sends: a command under its request number, which
// the result echoes. {"type":"command","id":7,"cmd":{"cmd":"leave_lobby"}}
// or ["command",7,{"cmd":"leave_lobby"}].
struct ClientMsg {
  std::uint64_t id = 0;
  core::Command cmd;

  friend bool operator==(const ClientMsg&, const ClientMsg&) = default;
};

inline constexpr std::array<std::string_view, 1> kClientMsgTypes{"command"};

// Reads one decrypted device message. The error text is for the log only.
// Never throws, whatever the bytes.
Result<ClientMsg, json::ReadError> deserialize_client_msg(std::string_view bytes);

// A message that is no ClientMsg but is a JSON object whose "id" is written
// with digits only and fits 64 bits: the device gets unsupported_result(id).
struct UnsupportedMessage {
  std::uint64_t id = 0;
  std::string error;  // why it did not read as a ClientMsg
};

// Anything else that is no ClientMsg: the session closes with 1002.
struct ProtocolViolation {
  std::string error;
};

using DeviceMessage = std::variant<ClientMsg, UnsupportedMessage, ProtocolViolation>;

// Reads one decrypted device message and decides what it is. Never throws.
DeviceMessage read_device_message(std::string_view bytes);

}  // namespace tarn::server

namespace tarn::json {

template <>
struct DocReader<core::Command> {
  static Result<core::Command, ReadError> read(DocValue value);
};

// The fields after the "type" tag; every other key is skipped.
template <>
struct DocRecord<server::ClientMsg> {
  using R = server::ClientMsg;
  static constexpr std::string_view description = "struct variant ClientMsg::Command";
  static constexpr auto fields = std::tuple{
      Field{"id", &R::id},
      Field{"cmd", &R::cmd},
  };
};

}  // namespace tarn::json
