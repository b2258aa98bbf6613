// Reading the relay's control messages: the one key names the message, its
// value is read by the message's field table.
#include "server/relay/relay_messages.hpp"

#include <fmt/format.h>

#include "common/json.hpp"
#include "common/json_document.hpp"
#include "common/text.hpp"
#include "crypto/hex.hpp"

namespace tarn::server {
namespace {

using json::DocValue;
using json::ReadError;

// Turns the relay's control texts into FromRelay values, and builds the hello and the escaped text
// that go the other way or to the log. parse_from_relay parses the JSON, read_message picks a
// reader by the root's single key, and that reader checks the value. A failure at any of these
// stages comes back as a ReadError.
constexpr std::array<std::string_view, 3> kMessageNames = {"registered", "open", "error"};

// The message carries no data, so an object passes whatever its keys, and so does an empty array:
// {"registered":{"a":1}} is accepted, {"registered":[1]} is not.
Result<FromRelay, ReadError> read_registered(DocValue content) {
  if (content.is_object()) return RelayRegistered{};
  if (content.is_array()) {
    if (content.children().empty()) return RelayRegistered{};
    return json::invalid_length(content.children().size(), "struct variant FromRelay::Registered with 0 elements");
  }
  return json::invalid_type(content, "struct variant FromRelay::Registered");
}

template <class Message>
Result<FromRelay, ReadError> read_fields(DocValue content) {
  auto message = json::DocReader<Message>::read(content);
  if (!message) return std::move(message.error());
  return FromRelay(std::move(*message));
}

Result<FromRelay, ReadError> read_message(DocValue root) {
  // A bare string names a message without its content, so it is always an error: "open" is
  // reported as the wrong kind of variant, an unlisted name as unknown.
  if (root.is_string()) {
    for (const std::string_view name : kMessageNames) {
      if (root.string() == name) return json::invalid_type_described("unit variant", "struct variant");
    }
    return json::unknown_variant(root.string(), kMessageNames);
  }
  if (!root.is_object()) return json::invalid_type(root, "string or map");
  // Refuses {} as well as two or more keys; the line after it relies on there being a first child.
  if (root.children().size() != 1) return json::invalid_value_described(json::kDescribeMap, "map with a single key");
  const DocValue content = *root.children().begin();
  const std::string_view name = content.key();
  if (name == "registered") return read_registered(content);
  if (name == "open") return read_fields<RelayOpen>(content);
  if (name == "error") return read_fields<RelayError>(content);
  return json::unknown_variant(name, kMessageNames);
}

void append_escape(std::string& out, char32_t code_point) {
  switch (code_point) {
    case U'\n': out += "\\n"; return;
    case U'\r': out += "\\r"; return;
    case U'\t': out += "\\t"; return;
    case U'\0': out += "\\0"; return;
    default: out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(code_point)); return;
  }
}

bool is_control(char32_t code_point) {
  return code_point < 0x20 || (code_point >= 0x7F && code_point <= 0x9F);
}

}  // namespace

std::string_view debug_name(RelayPurpose purpose) {
  return purpose == RelayPurpose::Pair ? "Pair" : "Session";
}

Result<FromRelay, ReadError> parse_from_relay(std::string_view text) {
  auto document = json::parse_document(text);
  if (!document) return ReadError{std::move(document.error().reason)};
  return read_message(document->root());
}

std::string relay_hello(const crypto::PublicKey& desktop_key) {
  json::Value hello = json::Value::object();
  hello["hello"]["desktop"] = crypto::encode_hex(desktop_key);
  return json::dump(hello);
}

std::string escape_controls(std::string_view text) {
  // Invalid bytes are replaced first, so the loop decodes only valid UTF-8 and can advance by each
  // decoded length.
  const std::string valid = from_utf8_lossy(text);
  std::string out;
  out.reserve(valid.size());
  std::string_view rest = valid;
  while (!rest.empty()) {
    const DecodedCodePoint decoded = decode_utf8(rest);
    if (is_control(decoded.code_point)) {
      append_escape(out, decoded.code_point);
    } else {
      out.append(rest.substr(0, decoded.length));
    }
    rest.remove_prefix(decoded.length);
  }
  return out;
}

}  // namespace tarn::server
