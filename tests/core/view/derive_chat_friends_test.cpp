// The chat part (status, the lobby room and its newest messages) and the
// friends list.
#include <algorithm>
#include <random>

#include <gtest/gtest.h>

#include "derive_support.hpp"
#include "support/league_fixtures.hpp"

namespace tarn::core {
namespace {

namespace league = tarn::testing::league;
using testing::connected_side;
using testing::device_json;
using testing::json_of;
using testing::store_of;

// Builds a chat message of type "groupchat", which does not count as a system message. With the
// default sender arguments it has no puuid and id 0, so neither the lobby nor the name cache can
// name its sender. The timestamp is free text because the sorting tests use short strings such as
// "a" or "1" in place of real times.
RawMessage message(std::string id, std::string timestamp, std::string from_puuid = "", std::uint64_t from_id = 0) {
  return RawMessage{.id = std::move(id), .type = "groupchat", .from_summoner_id = from_id,
                    .from_puuid = std::move(from_puuid), .body = "hi", .timestamp = std::move(timestamp)};
}

// The room id here is the one that belongs to the fixture lobbies. Paired with a flex lobby this
// chat therefore yields a room, and without a lobby it yields only a status.
ChatData lobby_chat(std::vector<RawMessage> messages) {
  return ChatData{.session_state = "connected", .messages = std::move(messages), .friends = {},
                  .room_id = league::kLobbyChatRoom};
}

// Runs the full derivation and keeps only its chat part. A null lobby leaves the path unset in the
// store, which differs from storing an empty value. Both the chat and the name cache of the
// connected side are replaced, so a test sees just the names it passes in.
Chat chat_of(const ChatData& chat, const std::optional<json::Value>& lobby, const NameCache& names = {}) {
  RawStore raw;
  if (lobby) raw.set(paths::kLobby, *lobby);
  SideData side = connected_side();
  side.chat = chat;
  side.names = names;
  return derive_state(raw, side).chat;
}

// Gives an empty list both for a missing room and for a room without messages. A comparison with a
// non-empty expected list therefore also proves that the room exists.
std::vector<std::string> ids(const Chat& chat) {
  std::vector<std::string> list;
  if (chat.room) {
    for (const Message& message : chat.room->messages) list.push_back(message.id);
  }
  return list;
}

// The session state is matched exactly: "connected" and "loaded" count as connected and
// "initializing" as connecting, while other texts, including the empty one and "Connected" with a
// capital, fall back to disconnected.
TEST(DeriveChat, Status) {
  const struct {
    const char* session_state;
    ChatStatus expected;
  } cases[] = {
      {"connected", ChatStatus::Connected}, {"loaded", ChatStatus::Connected},
      {"initializing", ChatStatus::Connecting}, {"Connected", ChatStatus::Disconnected},
      {"", ChatStatus::Disconnected},          {"shuttingdown", ChatStatus::Disconnected},
  };
  for (const auto& c : cases) {
    ChatData chat = lobby_chat({});
    chat.session_state = c.session_state;
    // No lobby is passed, so the status has to come from the session state alone, whether or not a
    // room can be shown.
    EXPECT_EQ(chat_of(chat, std::nullopt).status, c.expected) << c.session_state;
  }
}

// Sender names are looked up among the lobby's members first and in the name cache second. The
// lobby is cut to three members so that later senders in the same message list have to use the
// cache or stay unnamed.
TEST(DeriveChat, LobbyRoomFromRealMessages) {
  const ChatData chat = lobby_chat(testing::read_list<RawMessage>(league::lobby_messages(30)));
  const Chat view = chat_of(chat, league::flex_lobby(3), NameCache{{2345678904, "Cached#1"}});
  ASSERT_TRUE(view.room);
  EXPECT_EQ(view.room->id, league::kLobbyChatRoom);
  ASSERT_EQ(view.room->messages.size(), 30u);
  // The whole message is compared once to pin its key order and format. It also shows that
  // is_local and system are independent, since the local player's own joined_room notice sets
  // both.
  EXPECT_EQ(device_json(view.room->messages[0]),
            R"({"id":"1718042645123:0","sender_id":2345678901,"from":"Nightbloom#EUW","is_local":true,)"
            R"("system":true,"body":"joined_room","timestamp":"2024-06-10T18:04:00.000Z"})");
  EXPECT_EQ(view.room->messages[1].from, "Kestrel#0451");
  EXPECT_FALSE(view.room->messages[1].is_local);
  EXPECT_FALSE(view.room->messages[1].system);
  // Members 4 and 5 are not in this three-member lobby: the name cache or nothing.
  EXPECT_EQ(view.room->messages[3].from, "Cached#1");
  EXPECT_EQ(view.room->messages[4].from, "");
}

// A room needs a lobby with a non-empty chat id and a fetched room id that belongs to it. Either
// one alone gives no room, and so does a room id that belongs to another lobby.
TEST(DeriveChat, WhenThereIsARoom) {
  struct Case {
    const char* what;
    std::optional<json::Value> lobby;
    std::optional<std::string> room_id;
    bool room;
  };
  json::Value no_chat_id = league::flex_lobby();
  // An absent chat id and an empty one are separate inputs with the same result. The empty one
  // must not be treated as an id that could match a room.
  no_chat_id.erase("multiUserChatId");
  json::Value empty_chat_id = league::flex_lobby();
  empty_chat_id["multiUserChatId"] = "";
  const Case cases[] = {
      {"no lobby", std::nullopt, league::kLobbyChatRoom, false},
      {"no room fetched", league::flex_lobby(), std::nullopt, false},
      {"the lobby's room", league::flex_lobby(), league::kLobbyChatRoom, true},
      {"the room id equal to the lobby's chat id", league::flex_lobby(), league::kLobbyChatId, true},
      {"a room left from an earlier lobby", league::flex_lobby(), "0c1d2e3f@lol-party.euw1.pvp.net", false},
      {"a lobby without a chat id", no_chat_id, league::kLobbyChatRoom, false},
      {"a lobby with an empty chat id", empty_chat_id, league::kLobbyChatRoom, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The chat holds a message in each case, so a missing room cannot be explained by there being
    // nothing to show.
    ChatData chat = lobby_chat({message("1", "t")});
    chat.room_id = c.room_id;
    const Chat view = chat_of(chat, c.lobby);
    // The status stays connected even where no room is derived: losing the room does not mean that
    // chat itself is down.
    EXPECT_EQ(view.status, ChatStatus::Connected);
    EXPECT_EQ(view.room.has_value(), c.room);
  }
}

// A room keeps at most 100 messages. With 150 of them, ids 0 to 49 are dropped and ids 50 to 149
// remain in ascending time order.
TEST(DeriveChat, TheNewestHundredOldestFirst) {
  std::vector<RawMessage> messages;
  for (int i = 0; i < 150; ++i) {
    char timestamp[32];
    // The messages are one second apart, from 18:00:00 for 0 to 18:02:29 for 149. Zero padding
    // makes byte order equal time order; without it second 9 would sort after second 10.
    std::snprintf(timestamp, sizeof timestamp, "2024-06-10T18:%02d:%02d.000Z", i / 60, i % 60);
    messages.push_back(message(std::to_string(i), timestamp));
  }
  // Shuffling proves that the newest messages are chosen by timestamp and not by their position in
  // the list. The fixed seed keeps the shuffled order the same from run to run.
  std::shuffle(messages.begin(), messages.end(), std::mt19937(7));
  const Chat view = chat_of(lobby_chat(messages), league::flex_lobby());
  std::vector<std::string> expected;
  for (int i = 50; i < 150; ++i) expected.push_back(std::to_string(i));
  EXPECT_EQ(ids(view), expected);
}

// An empty timestamp sorts before "a", and "a" before its extension "a1". The three messages
// stamped "b" are scattered through the input and must come out as b1, b2, b3, so the ordering has
// to be stable.
TEST(DeriveChat, TimestampsComparedAsBytesEqualOnesInTheClientsOrder) {
  const Chat view = chat_of(lobby_chat({message("b1", "b"), message("a", "a"), message("b2", "b"),
                                        message("prefix", "a1"), message("empty", ""), message("b3", "b")}),
                            league::flex_lobby());
  EXPECT_EQ(ids(view), (std::vector<std::string>{"empty", "a", "prefix", "b1", "b2", "b3"}));
}

// The sender's puuid is looked up in the lobby before the summoner id is looked up in the cache.
// With neither match the name is empty, and the message is still listed.
TEST(DeriveChat, SenderNamesAndLocalMessages) {
  json::Value lobby = league::flex_lobby(2);
  // A second entry with the member's puuid and another name: the later one counts.
  json::Value twin = lobby["members"][1];
  twin["gameName"] = "Kestrel Again";
  twin["tagLine"] = "";
  lobby["members"].push_back(twin);
  // Both member entries share this puuid, so the lookup has two candidates. The later entry has an
  // empty tag line, which is why the expected name has no "#" part.
  const std::string kestrel = lobby["members"][1]["puuid"].get<std::string>();
  const ChatData chat = lobby_chat({message("1", "1", league::kLocalPuuid, 1), message("2", "2", kestrel, 2),
                                    message("3", "3", "outsider", 77), message("4", "4", "outsider", 78),
                                    message("5", "5", "", 0)});
  // Id 2 is cached on purpose: its sender is also found in the lobby, so the cached name must
  // lose. Id 77 is only in the cache and gets its name there, while id 78 is in neither and stays
  // empty.
  const Chat view = chat_of(chat, lobby, NameCache{{77, "Cached#77"}, {2, "Never used"}});
  ASSERT_TRUE(view.room);
  std::vector<std::string> from;
  std::vector<bool> local;
  for (const Message& m : view.room->messages) {
    from.push_back(m.from);
    local.push_back(m.is_local);
  }
  EXPECT_EQ(from, (std::vector<std::string>{"Nightbloom#EUW", "Kestrel Again", "Cached#77", "", ""}));
  EXPECT_EQ(local, (std::vector<bool>{true, false, false, false, false}));

  // With no local puuid no message is the local player's, not even one without a sender.
  lobby["localMember"]["puuid"] = "";
  // Message 5 has an empty sender puuid, which now equals the empty local puuid. A plain
  // comparison of the two would mark it as local, so an empty puuid must not count as a match.
  const Chat without_local = chat_of(chat, lobby);
  ASSERT_TRUE(without_local.room);
  for (const Message& m : without_local.room->messages) EXPECT_FALSE(m.is_local) << m.id;
}

// The type is compared with case, so "System" is an ordinary message. The timestamps "1" and "2"
// fix the order that the indexes below rely on.
TEST(DeriveChat, SystemMessagesByTheirExactType) {
  RawMessage system = message("1", "1");
  system.type = "system";
  RawMessage capital = message("2", "2");
  capital.type = "System";
  const Chat view = chat_of(lobby_chat({system, capital}), league::flex_lobby());
  ASSERT_TRUE(view.room);
  EXPECT_TRUE(view.room->messages[0].system);
  EXPECT_FALSE(view.room->messages[1].system);
}

// An empty chat id and a missing lobby both give no id, so a caller has one absent case to handle
// and does not receive an empty string.
TEST(DeriveChat, LobbyChatRoomId) {
  json::Value empty_chat_id = league::flex_lobby();
  empty_chat_id["multiUserChatId"] = "";
  EXPECT_EQ(lobby_chat_room_id(store_of({{paths::kLobby, league::flex_lobby()}})), league::kLobbyChatId);
  EXPECT_EQ(lobby_chat_room_id(store_of({{paths::kLobby, empty_chat_id}})), std::nullopt);
  EXPECT_EQ(lobby_chat_room_id(RawStore{}), std::nullopt);
}

// A friend is listed only with a puuid and an availability other than offline. "chat" becomes
// online and "dnd" busy, and an unknown availability counts as online. The product is matched with
// case, so "League_of_legends" is not playing League. A tag without a game name gives an empty
// name, not "#EUW".
TEST(DeriveFriends, WhoIsListedAndHow) {
  struct Case {
    const char* what;
    const char* raw_friend;
    const char* expected;  // device JSON, or null when not listed
  };
  const Case cases[] = {
      {"online in League", R"({"puuid":"p","summonerId":5,"gameName":"Ann","gameTag":"EUW","availability":"chat",
                             "product":"league_of_legends"})",
       R"({"puuid":"p","summoner_id":5,"name":"Ann#EUW","availability":"online","playing_league":true})"},
      {"dnd is busy", R"({"puuid":"p","gameName":"Ann","availability":"dnd","product":"League_of_legends"})",
       R"({"puuid":"p","summoner_id":0,"name":"Ann","availability":"busy","playing_league":false})"},
      {"away", R"({"puuid":"p","availability":"away"})",
       R"({"puuid":"p","summoner_id":0,"name":"","availability":"away","playing_league":false})"},
      {"mobile", R"({"puuid":"p","gameName":"","gameTag":"EUW","availability":"mobile"})",
       R"({"puuid":"p","summoner_id":0,"name":"","availability":"mobile","playing_league":false})"},
      {"an unknown availability is online", R"({"puuid":"p","availability":"spectating"})",
       R"({"puuid":"p","summoner_id":0,"name":"","availability":"online","playing_league":false})"},
      {"offline", R"({"puuid":"p","availability":"offline"})", nullptr},
      {"no availability", R"({"puuid":"p"})", nullptr},
      {"no puuid", R"({"availability":"chat"})", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Keys missing from the JSON still read successfully, so the cases without a puuid or
    // availability reach friend_from_raw and are rejected there, not by the reader.
    auto raw = json::read<RawFriend>(json_of(c.raw_friend));
    ASSERT_TRUE(raw) << raw.error().description;
    const auto listed = friend_from_raw(*raw);
    if (c.expected == nullptr) {
      EXPECT_FALSE(listed);
    } else {
      ASSERT_TRUE(listed);
      EXPECT_EQ(device_json(*listed), c.expected);
    }
  }
}

std::vector<std::string> friend_names(const std::vector<Friend>& friends) {
  std::vector<std::string> names;
  for (const Friend& f : friends) names.push_back(f.name);
  return names;
}

// Numbers the puuids p0, p1 and so on, because a friend without one would not be listed. The tag
// is left empty so that the shown name equals the given game name.
ChatData friends_chat(std::vector<std::pair<std::string, std::string>> name_and_availability) {
  ChatData chat;
  int n = 0;
  for (auto& [name, availability] : name_and_availability) {
    chat.friends.push_back(RawFriend{.puuid = "p" + std::to_string(n++), .summoner_id = 0, .game_name = name,
                                     .game_tag = "", .availability = availability, .product = ""});
  }
  return chat;
}

TEST(DeriveFriends, SortedByAvailabilityThenLowerCasedName) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> friends;
    std::vector<std::string> expected;
  };
  // "αβ" precedes "ΣΟΦΙΑ" because the names are compared by the bytes of their lower case, where α
  // comes before σ. "zed" comes before "élan" because z is a single ASCII byte and é starts with a
  // higher one. "İ" lowers to an i followed by a combining dot, whose first byte is above "n", so
  // "İnci" follows "inci".
  const Case cases[] = {
      {"availability first", {{"bob", "away"}, {"Alice", "chat"}}, {"Alice", "bob"}},
      {"then the name without case", {{"Bob", "chat"}, {"alice", "online"}}, {"alice", "Bob"}},
      {"every availability", {{"m", "mobile"}, {"b", "dnd"}, {"a", "away"}, {"o", "chat"}}, {"o", "a", "b", "m"}},
      {"equal keys keep the client's order", {{"ANN", "chat"}, {"ann", "chat"}, {"Ann", "chat"}},
       {"ANN", "ann", "Ann"}},
      {"non-ASCII capitals", {{"Émile", "chat"}, {"zed", "chat"}, {"élan", "chat"}, {"ΣΟΦΙΑ", "chat"}, {"αβ", "chat"}},
       {"zed", "élan", "Émile", "αβ", "ΣΟΦΙΑ"}},
      {"a capital with a longer lower case", {{"İnci", "chat"}, {"inci", "chat"}, {"i", "chat"}},
       {"i", "inci", "İnci"}},
      {"an empty name first", {{"a", "chat"}, {"", "chat"}}, {"", "a"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(friend_names(derive_friends(friends_chat(c.friends))), c.expected);
  }
}

// Sorting must cope with names that are not valid UTF-8 without dropping a friend or changing the
// stored bytes. Replacement characters appear only when the name is written as JSON.
TEST(DeriveFriends, InvalidUtf8NamesAreSortedAndShownSafely) {
  const std::vector<Friend> friends =
      derive_friends(friends_chat({{"b\xff", "chat"}, {"\xc3", "chat"}, {"a\xed\xa0\x80", "chat"}}));
  ASSERT_EQ(friends.size(), 3u);
  EXPECT_EQ(friends[0].name, "a\xed\xa0\x80") << "the name itself is kept";
  // The three bytes encode a surrogate, which UTF-8 does not allow, so each byte turns into its
  // own U+FFFD.
  EXPECT_EQ(device_json(friends[0].name), "\"a\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\"");
}

TEST(DeriveFriends, RealFriendsList) {
  SideData side = connected_side();
  side.chat.friends = testing::read_list<RawFriend>(league::friends(300));
  side.names[3400000005] = "Not Used";  // a friend's name never comes from the cache
  const std::vector<Friend> friends = derive_state(RawStore{}, side).friends;
  EXPECT_EQ(friends.size(), 250u) << "every sixth is offline";
  // Returns an iterator into friends, which is the end iterator when the id is not listed. That is
  // why the result is checked against end before it is dereferenced.
  const auto listed = [&](std::uint64_t id) {
    return std::find_if(friends.begin(), friends.end(), [&](const Friend& f) { return f.summoner_id == id; });
  };
  ASSERT_NE(listed(3400000005), friends.end());
  EXPECT_EQ(listed(3400000005)->name, "");
  for (std::size_t i = 1; i < friends.size(); ++i) {
    // Comparing neighbours is enough to prove the whole order. It relies on the Availability
    // enumerators being declared in the order in which friends are listed: online, away, busy,
    // mobile.
    EXPECT_LE(friends[i - 1].availability, friends[i].availability) << i;
    EXPECT_NE(friends[i].availability, Availability::Offline);
  }
}

}  // namespace
}  // namespace tarn::core
