// The messages of the League client's event WebSocket: the one subscribe
// message the system sends and the event messages it receives, framed as
// JSON arrays [type, topic, event] with 8 marking an event.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/json.hpp"

namespace tarn::lcu {

// Subscribes to every API event; sent once per connection as a text frame.
inline constexpr std::string_view kSubscribeMessage = R"([5,"OnJsonApiEvent"])";

enum class EventType { Create, Update, Delete };

std::string_view event_type_name(EventType type);

// One League client event: what happened to which API path, and its new value.
struct Payload {
  std::string uri;
  EventType event_type = EventType::Update;
  json::Value data;  // null when the event carries none

  friend bool operator==(const Payload&, const Payload&) = default;
};

// The payload of an event message (type 8), or none for anything else: other
// message types and unreadable text alike. Never fails and never logs.
std::optional<Payload> parse_event(std::string_view text);

}  // namespace tarn::lcu
