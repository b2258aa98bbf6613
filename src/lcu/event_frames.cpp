// Reading event messages: [8, topic, payload], payload as object or array.
#include "lcu/event_frames.hpp"

#include <array>
#include <span>
#include <string>
#include <cstdint>

namespace tarn::lcu {
namespace {

constexpr std::uint64_t kEventMessageType = 8;
constexpr std::array<std::pair<std::string_view, EventType>, 3> kEventTypes{{
    {"Create", EventType::Create},
    {"Update", EventType::Update},
    {"Delete", EventType::Delete},
}};

std::optional<EventType> event_type_from_name(std::string_view name) {
  for (const auto& [text, type] : kEventTypes) {
    if (text == name) return type;
  }
  return std::nullopt;
}

// "Update", or the one-member object {"Update": null}.
std::optional<EventType> read_event_type(const json::Value& value) {
  if (value.is_string()) return event_type_from_name(value.get_ref<const std::string&>());
  if (value.is_object() && value.size() == 1 && value.begin().value().is_null()) {
    return event_type_from_name(value.begin().key());
  }
  return std::nullopt;
}

// Takes the parts out of the parsed message rather than copying them.
std::optional<Payload> payload_from_parts(json::Value* uri, json::Value* event_type, json::Value* data) {
  if (uri == nullptr || !uri->is_string() || event_type == nullptr) return std::nullopt;
  auto type = read_event_type(*event_type);
  if (!type) return std::nullopt;
  return Payload{std::move(uri->get_ref<std::string&>()), *type,
                 data ? std::move(*data) : json::Value(nullptr)};
}

std::optional<Payload> read_payload(json::Value& value) {
  const auto member = [&](const char* key) -> json::Value* {
    auto found = value.find(key);
    return found == value.end() ? nullptr : &*found;
  };
  if (value.is_object()) return payload_from_parts(member("uri"), member("eventType"), member("data"));
  if (value.is_array() && value.size() >= 2 && value.size() <= 3) {
    return payload_from_parts(&value[0], &value[1], value.size() == 3 ? &value[2] : nullptr);
  }
  return std::nullopt;
}

}  // namespace

std::string_view event_type_name(EventType type) {
  for (const auto& [text, candidate] : kEventTypes) {
    if (candidate == type) return text;
  }
  return "Update";
}

std::optional<Payload> parse_event(std::string_view text) {
  // A repeat counts only among the payload's own members: the payload object
  // is the one object at depth 2 of a readable frame (type and topic are
  // scalars), while "data" and skipped members may hold whatever they like.
  auto document = json::parse(text, {.max_depth = json::kLeagueClientMaxDepth, .refuse_duplicate_keys_at_depth = 2});
  if (!document) return std::nullopt;
  json::Value& message = *document;
  if (!message.is_array() || message.size() != 3) return std::nullopt;
  const json::Value& type = message[0];
  if (!type.is_number_unsigned() || type.get<std::uint64_t>() > 255) return std::nullopt;
  if (!message[1].is_string()) return std::nullopt;
  auto payload = read_payload(message[2]);
  if (!payload || type.get<std::uint64_t>() != kEventMessageType) return std::nullopt;
  return payload;
}

}  // namespace tarn::lcu
