// Reading a device message: the "type" tag wherever it stands (or first in
// the array form), then the command's fields; and the second look at a
// message that failed, for a request number to answer.
#include "server/protocol/client_msg.hpp"

#include <optional>
#include <utility>

#include "common/json_document.hpp"
#include "core/commands/command_reader.hpp"

namespace tarn::json {

Result<core::Command, ReadError> DocReader<core::Command>::read(DocValue value) {
  return core::deserialize_command(value);
}

}  // namespace tarn::json

namespace tarn::server {
namespace {

using json::DocRange;
using json::DocValue;
using json::ReadError;

constexpr std::string_view kTag = "type";
using Reader = json::DocReader<ClientMsg>;

// The tag names the message type by its name only.
std::optional<ReadError> check_tag(DocValue tag) {
  if (!tag.is_string()) return json::invalid_type(tag, "a string");
  if (tag.string() != kClientMsgTypes[0]) return json::unknown_variant(tag.string(), kClientMsgTypes);
  return std::nullopt;
}

Result<ClientMsg, ReadError> read_object_form(DocValue object) {
  // Every tag entry is looked at before any field, so a bad or repeated tag
  // is the error reported.
  bool tagged = false;
  for (const DocValue entry : object.children()) {
    if (entry.key() != kTag) continue;
    if (tagged) return json::duplicate_field(kTag);
    if (auto error = check_tag(entry)) return std::move(*error);
    tagged = true;
  }
  if (!tagged) return json::missing_field(kTag);
  return Reader::read_entries(object.children());
}

Result<ClientMsg, ReadError> read_array_form(DocValue array) {
  const DocRange elements = array.children();
  if (elements.empty()) return json::missing_field(kTag);
  if (auto error = check_tag(*elements.begin())) return std::move(*error);
  return Reader::read_elements(elements.without_first());
}

Result<ClientMsg, ReadError> read_client_msg(DocValue root) {
  if (root.is_object()) return read_object_form(root);
  if (root.is_array()) return read_array_form(root);
  return json::invalid_type(root, "internally tagged enum ClientMsg");
}

// The request number of a message that is a JSON object, read as a generic
// map would: the last "id" entry counts, and only an integer written with
// digits alone that fits 64 bits is one.
std::optional<std::uint64_t> request_number(DocValue root) {
  if (!root.is_object()) return std::nullopt;
  std::optional<DocValue> id;
  for (const DocValue entry : root.children()) {
    if (entry.key() == "id") id = entry;
  }
  if (!id || id->kind() != json::DocKind::unsigned_integer) return std::nullopt;
  return id->unsigned_integer();
}

}  // namespace

Result<ClientMsg, ReadError> deserialize_client_msg(std::string_view bytes) {
  auto document = json::parse_document(bytes);
  if (!document) return ReadError{std::move(document.error().reason)};
  return read_client_msg(document->root());
}

DeviceMessage read_device_message(std::string_view bytes) {
  auto document = json::parse_document(bytes);
  if (!document) return ProtocolViolation{std::move(document.error().reason)};
  auto msg = read_client_msg(document->root());
  if (msg) return std::move(*msg);
  if (const auto id = request_number(document->root())) {
    return UnsupportedMessage{*id, std::move(msg.error().description)};
  }
  return ProtocolViolation{std::move(msg.error().description)};
}

}  // namespace tarn::server
