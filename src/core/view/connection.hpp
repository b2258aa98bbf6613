// Whether a League client is connected, as the view shows it.
#pragma once

#include <optional>
#include <string>

#include "common/json_record_write.hpp"

namespace tarn::core {

// What is known of the connected League client; each text is none while unknown.
struct ConnectedClient {
  std::optional<std::string> locale;
  std::optional<std::string> region;
  std::optional<std::string> game_version;

  friend bool operator==(const ConnectedClient&, const ConnectedClient&) = default;
};

// Disconnected, or connected with what is known of the client. Two
// connections are equal when both are disconnected, or both connected with
// equal texts.
struct Connection {
  std::optional<ConnectedClient> client;  // none while disconnected

  bool connected() const { return client.has_value(); }

  friend bool operator==(const Connection&, const Connection&) = default;
};

}  // namespace tarn::core

namespace tarn::json {

// {"status":"disconnected"}, or {"status":"connected","locale":…,
// "region":…,"game_version":…} with null for an unknown text.
template <>
struct ValueWriter<core::Connection> {
  static void write(Writer& out, const core::Connection& connection);
};

}  // namespace tarn::json
