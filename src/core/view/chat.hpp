// The chat part of the view (the chat connection and the lobby conversation)
// and the friends list, with their JSON forms.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "common/json_read.hpp"
#include "common/json_record_write.hpp"

namespace tarn::core {

// The League client's chat connection.
enum class ChatStatus : std::uint8_t { Connected, Connecting, Disconnected };

// A friend's availability; the friends list is ordered by it.
enum class Availability : std::uint8_t { Online, Away, Busy, Mobile, Offline };

struct Message {
  std::string id;
  std::uint64_t sender_id = 0;
  std::string from;  // "" when no name is known
  bool is_local = false;
  bool system = false;
  std::string body;
  std::string timestamp;  // the client's text, as received

  friend bool operator==(const Message&, const Message&) = default;
};

struct Conversation {
  std::string id;
  std::vector<Message> messages;  // the newest, oldest first

  friend bool operator==(const Conversation&, const Conversation&) = default;
};

struct Chat {
  ChatStatus status = ChatStatus::Disconnected;
  std::optional<Conversation> room;  // the lobby conversation, when there is one

  friend bool operator==(const Chat&, const Chat&) = default;
};

struct Friend {
  std::string puuid;
  std::uint64_t summoner_id = 0;
  std::string name;  // "" when the client gives no game name
  Availability availability = Availability::Offline;
  bool playing_league = false;

  friend bool operator==(const Friend&, const Friend&) = default;
};

}  // namespace tarn::core

namespace tarn::json {

template <>
struct EnumNames<core::ChatStatus> {
  static constexpr std::array<std::string_view, 3> names{"connected", "connecting", "disconnected"};
};

template <>
struct EnumNames<core::Availability> {
  static constexpr std::array<std::string_view, 5> names{"online", "away", "busy", "mobile", "offline"};
};

template <>
struct Record<core::Message> {
  using R = core::Message;
  static constexpr std::string_view name = "Message";
  static constexpr auto fields = std::tuple{
      Field{"id", &R::id},
      Field{"sender_id", &R::sender_id},
      Field{"from", &R::from},
      Field{"is_local", &R::is_local},
      Field{"system", &R::system},
      Field{"body", &R::body},
      Field{"timestamp", &R::timestamp},
  };
};

template <>
struct Record<core::Conversation> {
  using R = core::Conversation;
  static constexpr std::string_view name = "Conversation";
  static constexpr auto fields = std::tuple{
      Field{"id", &R::id},
      Field{"messages", &R::messages},
  };
};

template <>
struct Record<core::Chat> {
  using R = core::Chat;
  static constexpr std::string_view name = "Chat";
  static constexpr auto fields = std::tuple{
      Field{"status", &R::status},
      Field{"room", &R::room},
  };
};

template <>
struct Record<core::Friend> {
  using R = core::Friend;
  static constexpr std::string_view name = "Friend";
  static constexpr auto fields = std::tuple{
      Field{"puuid", &R::puuid},
      Field{"summoner_id", &R::summoner_id},
      Field{"name", &R::name},
      Field{"availability", &R::availability},
      Field{"playing_league", &R::playing_league},
  };
};

}  // namespace tarn::json
