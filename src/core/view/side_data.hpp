// What the core keeps beside the client data store and derives the view from:
// the connected client, the game time, the last chat fetch, the champions
// playable in the lobby's queue and the summoner names looked up so far.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/raw/raw_runes_chat.hpp"
#include "core/view/connection.hpp"
#include "core/view/display_name.hpp"

namespace tarn::core {

// Locale, region and game version of the connected League client, each none
// while unknown; the view shows them as they are.
using ConnectionInfo = ConnectedClient;

// The result of the last chat fetch. Empty while nothing has been fetched and
// after a disconnect.
struct ChatData {
  std::string session_state;         // the chat session's state text; "" when unknown
  std::vector<RawMessage> messages;  // the lobby conversation, in the client's order
  std::vector<RawFriend> friends;    // in the client's order
  std::optional<std::string> room_id;  // the conversation the messages came from

  friend bool operator==(const ChatData&, const ChatData&) = default;
};

struct SideData {
  std::optional<ConnectionInfo> connection;  // none while no League client is connected
  std::optional<double> game_time;           // seconds into the running game
  ChatData chat;
  std::vector<std::int32_t> playable;  // ascending champion ids
  NameCache names;
};

}  // namespace tarn::core
