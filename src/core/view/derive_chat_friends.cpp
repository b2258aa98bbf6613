// The chat part of the view (the chat connection and the lobby conversation's
// newest messages) and the friends list.
#include <algorithm>
#include <string_view>
#include <unordered_map>

#include "common/unicode.hpp"
#include "core/view/derive.hpp"
#include "core/view/derive_slices.hpp"

namespace tarn::core {
namespace {

// Upper limit on the messages shown; older ones are dropped from the view, not from the chat data.
constexpr std::size_t kShownMessages = 100;

// Any text not listed here, the empty one included, reads as Disconnected.
ChatStatus chat_status(std::string_view session_state) {
  if (session_state == "connected" || session_state == "loaded") return ChatStatus::Connected;
  if (session_state == "initializing") return ChatStatus::Connecting;
  return ChatStatus::Disconnected;
}

// The fetched messages belong to the current lobby only when their room is
// the lobby's chat (the room id may carry a suffix after the lobby's id).
bool is_lobby_room(const std::optional<std::string>& room_id, const RawLobby& lobby) {
  // The check for an empty lobby id is needed because every text starts with the empty one, so any
  // room would match. With the lobby id "abc", a room "abc@x" matches and "xabc" does not.
  return room_id && !lobby.multi_user_chat_id.empty() && room_id->starts_with(lobby.multi_user_chat_id);
}

// The display names of the lobby's members by puuid; of two members with one
// puuid the later named one counts.
std::unordered_map<std::string_view, std::string> lobby_member_names(const RawLobby& lobby, const NameCache& names) {
  // The keys are views into the lobby's members, so the map must not outlive the lobby passed in.
  std::unordered_map<std::string_view, std::string> by_puuid;
  for (const RawMember& member : lobby.members) {
    auto name = display_name(member.game_name, member.tag_line, member.summoner_name, member.summoner_id, names);
    // A member without a name is skipped, so it cannot erase the name of an earlier member with
    // the same puuid.
    if (name) by_puuid.insert_or_assign(member.puuid, std::move(*name));
  }
  return by_puuid;
}

// The newest messages by timestamp text, oldest first; equal timestamps keep
// the client's order.
std::vector<const RawMessage*> newest_messages(const std::vector<RawMessage>& messages) {
  // Sorts pointers instead of copying messages; they stay valid only while the caller's vector is
  // unchanged.
  std::vector<const RawMessage*> sorted;
  sorted.reserve(messages.size());
  for (const RawMessage& message : messages) sorted.push_back(&message);
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const RawMessage* a, const RawMessage* b) { return a->timestamp < b->timestamp; });
  // With 130 messages the first 30 go and the newest 100 stay. Without the size check a shorter
  // list would give an end position before its beginning.
  if (sorted.size() > kShownMessages) sorted.erase(sorted.begin(), sorted.end() - kShownMessages);
  return sorted;
}

// None means that the friend is left out of the list. A text that is present but not recognised
// counts as Online.
std::optional<Availability> listed_availability(std::string_view availability) {
  if (availability.empty() || availability == "offline") return std::nullopt;
  if (availability == "away") return Availability::Away;
  if (availability == "dnd") return Availability::Busy;
  if (availability == "mobile") return Availability::Mobile;
  return Availability::Online;
}

}  // namespace

std::optional<std::string> lobby_chat_room_id(const RawStore& raw) {
  const auto lobby = raw.get<RawLobby>(paths::kLobby);
  // No lobby, an unreadable one and one without a chat id all give none.
  if (!lobby || lobby->multi_user_chat_id.empty()) return std::nullopt;
  return lobby->multi_user_chat_id;
}

Chat derive_chat(const ChatData& chat, const std::optional<RawLobby>& lobby, const NameCache& names) {
  Chat view{.status = chat_status(chat.session_state), .room = std::nullopt};
  // The connection status is still reported when there is no lobby or the fetched room belongs to
  // another one.
  if (!lobby || !is_lobby_room(chat.room_id, *lobby)) return view;

  const std::string& local_puuid = lobby->local_member.puuid;
  const auto member_names = lobby_member_names(*lobby, names);
  Conversation room{.id = *chat.room_id, .messages = {}};
  const std::vector<const RawMessage*> shown = newest_messages(chat.messages);
  room.messages.reserve(shown.size());
  for (const RawMessage* message : shown) {
    std::string from;
    // The lobby's name for the sender's puuid comes first, then the cached name for the summoner
    // id; a sender found in neither keeps an empty name.
    if (const auto member = member_names.find(message->from_puuid); member != member_names.end()) {
      from = member->second;
    } else if (const auto cached = names.find(message->from_summoner_id); cached != names.end()) {
      from = cached->second;
    }
    // A message is local only when the lobby's local puuid is not empty; otherwise messages
    // without a puuid would all match it.
    room.messages.push_back(Message{
        .id = message->id,
        .sender_id = message->from_summoner_id,
        .from = std::move(from),
        .is_local = !local_puuid.empty() && message->from_puuid == local_puuid,
        .system = message->type == "system",
        .body = message->body,
        .timestamp = message->timestamp,
    });
  }
  view.room = std::move(room);
  return view;
}

// Gives none for a friend who is offline or has no puuid, so derive_friends never lists one.
std::optional<Friend> friend_from_raw(const RawFriend& raw_friend) {
  const std::optional<Availability> availability = listed_availability(raw_friend.availability);
  if (!availability || raw_friend.puuid.empty()) return std::nullopt;
  return Friend{
      .puuid = raw_friend.puuid,
      .summoner_id = raw_friend.summoner_id,
      .name = compose_display_name(raw_friend.game_name, raw_friend.game_tag, ""),
      .availability = *availability,
      .playing_league = raw_friend.product == "league_of_legends",
  };
}

std::vector<Friend> derive_friends(const ChatData& chat) {
  // Sorted by availability, then by the lower-cased name, computed once per friend.
  struct Keyed {
    Availability availability;
    std::string lower_name;
    Friend listed;
  };
  std::vector<Keyed> keyed;
  for (const RawFriend& raw_friend : chat.friends) {
    if (auto listed = friend_from_raw(raw_friend)) {
      std::string lower_name = unicode::to_lower_full(listed->name);
      // The braces evaluate from left to right, so the availability is read before the friend is
      // moved from.
      keyed.push_back(Keyed{listed->availability, std::move(lower_name), std::move(*listed)});
    }
  }
  std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    // Relies on the order of the Availability enumerators: Online, Away, Busy, Mobile. Friends
    // equal in both keys keep the client's order, as the sort is stable.
    if (a.availability != b.availability) return a.availability < b.availability;
    return a.lower_name < b.lower_name;
  });
  std::vector<Friend> friends;
  friends.reserve(keyed.size());
  for (Keyed& entry : keyed) friends.push_back(std::move(entry.listed));
  return friends;
}

}  // namespace tarn::core
