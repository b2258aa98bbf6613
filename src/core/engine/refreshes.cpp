// What the core fetches on its timers: the game clock during a game, the
// lobby chat and friends, the champions playable in the lobby's queue, and
// the lobby itself in case an event was missed.
#include <algorithm>
#include <tuple>

#include <boost/asio/experimental/awaitable_operators.hpp>

#include "common/log.hpp"
#include "core/engine/core.hpp"
#include "core/raw/raw.hpp"
#include "core/view/derive.hpp"
#include "core/view/derive_slices.hpp"

namespace tarn::core {
namespace {

namespace asio = boost::asio;
using namespace asio::experimental::awaitable_operators;

constexpr std::string_view kChatSessionPath = "/lol-chat/v1/session";
constexpr std::string_view kConversationsPath = "/lol-chat/v1/conversations";
constexpr std::string_view kFriendsPath = "/lol-chat/v1/friends";

log::Logger logger() { return log::get("tarn_core"); }

// GameStart, InProgress and Reconnect: the phases in which a game clock runs.
constexpr unsigned kGamePhaseMask = 0x340;

// Tests the bit whose number is the phase's value: 0x340 has bits 6, 8 and 9 set, so value 8 gives
// 0x100 and true, value 7 gives 0x80 and false. The value must stay below 32 for the shift to be
// defined.
bool in_game(Phase phase) { return ((1u << static_cast<unsigned>(phase)) & kGamePhaseMask) != 0; }

// Two layers: the outer one holds an error when the read failed, the inner one is empty when the
// read succeeded with nothing. Both must be checked before the value is used.
template <class T>
using Fetched = lcu::LcuResult<std::optional<T>>;

struct ChatFetch {
  Fetched<RawChatSession> session;
  Fetched<std::vector<RawConversation>> conversations;
  Fetched<std::vector<RawFriend>> friends;
};

// The three chat reads at once; each result stays its own.
asio::awaitable<ChatFetch> fetch_chat(const lcu::LcuClient& client) {
  auto session = client.get_json<RawChatSession>(std::string(kChatSessionPath));
  auto conversations = client.get_json<std::vector<RawConversation>>(std::string(kConversationsPath));
  auto friends = client.get_json<std::vector<RawFriend>>(std::string(kFriendsPath));
  // The reads start only when the joined awaitable is awaited. A failed read is an ordinary
  // result, not an exception, so it does not cancel the other two.
  auto together = std::move(session) && std::move(conversations) && std::move(friends);
  auto all = co_await std::move(together);
  co_return ChatFetch{std::move(std::get<0>(all)), std::move(std::get<1>(all)), std::move(std::get<2>(all))};
}

// The messages of a conversation; empty unless every element reads.
asio::awaitable<std::vector<RawMessage>> fetch_messages(const lcu::LcuClient& client, const std::string& room_id) {
  auto answer =
      co_await client.get_json<std::vector<RawMessage>>("/lol-chat/v1/conversations/" + room_id + "/messages");
  if (!answer || !answer->has_value()) co_return std::vector<RawMessage>{};
  co_return std::move(**answer);
}

template <class T>
T value_or_empty(Fetched<T>& fetched) {
  if (!fetched || !fetched->has_value()) return T{};
  return std::move(**fetched);
}

}  // namespace

// The phase comes from the last published State. Outside a game nothing is fetched, and a fetch
// without a result ends the same way: a held time is cleared and published once, and further such
// ticks do nothing.
asio::awaitable<void> refresh_game_time(Core& core) {
  const bool wanted = core.client && core.live && in_game(core.state_tx.borrow()->phase);
  std::optional<double> game_time;
  if (wanted) game_time = co_await lcu::fetch_game_time(*core.live);
  if (game_time) {
    // A NaN never equals what is held, so it is published again each time.
    if (core.side.game_time && *core.side.game_time == *game_time) co_return;
    core.side.game_time = game_time;
    rebuild_and_publish(core);
  } else if (core.side.game_time) {
    core.side.game_time.reset();
    rebuild_and_publish(core);
  }
}

// With the default timings, a tick 500 ms after a fetch began is refused and one at 1000 ms or
// later passes. A refused tick leaves chat_dirty set, so a later one still does the work.
asio::awaitable<void> refresh_chat(Core& core) {
  const auto now = std::chrono::steady_clock::now();
  const bool spaced = !core.last_chat_fetch || now - *core.last_chat_fetch >= core.timings.chat_spacing;
  if (!spaced || !core.chat_dirty || !core.raw.contains(paths::kLobby) || !core.client) co_return;
  // Cleared before the fetch, so a failed fetch is not repeated until the flag is set again.
  core.chat_dirty = false;
  core.last_chat_fetch = now;
  const lcu::LcuClient client = *core.client;
  auto fetched = co_await fetch_chat(client);

  ChatData chat;
  const auto room = lobby_chat_room_id(core.raw);
  if (room && fetched.conversations && fetched.conversations->has_value()) {
    chat.room_id = lobby_conversation(**fetched.conversations, *room);
  }
  if (chat.room_id) chat.messages = co_await fetch_messages(client, *chat.room_id);
  // A part that failed is stored empty; the whole chat is replaced below, so older friends or
  // messages do not survive a failed read.
  chat.session_state = value_or_empty(fetched.session).session_state;
  chat.friends = value_or_empty(fetched.friends);
  core.side.chat = std::move(chat);
  rebuild_and_publish(core);
}

// The first id that begins with the room id wins: for room "ab1", "x7" is passed over and "ab1@h"
// is returned. The caller needs the full id for the messages path.
std::optional<std::string> lobby_conversation(const std::vector<RawConversation>& conversations,
                                              const std::string& room_id) {
  for (const auto& conversation : conversations) {
    if (conversation.id.starts_with(room_id)) return conversation.id;
  }
  return std::nullopt;
}

asio::awaitable<void> refresh_playable(Core& core) {
  if (!core.champions_dirty || !core.client) co_return;
  core.champions_dirty = false;
  // Without a lobby, summoner or queue there is no key; the playable list is then emptied without
  // a request.
  const std::optional<ChampionsKey> key = lobby_champions_key(core.raw);
  std::vector<std::int32_t> playable;
  if (key) {
    const lcu::LcuClient client = *core.client;
    const std::string path = "/lol-champions/v1/inventories/" + std::to_string(key->first) + "/" +
                             std::to_string(key->second) + "/champions-minimal-per-queue";
    auto answer = co_await client.get_json<std::vector<RawOwnedChampion>>(path);
    if (!answer) {
      logger()->warn("champions for queue {}: {}", key->second, answer.error().to_string());
    } else if (answer->has_value()) {
      playable = playable_ids(**answer);
    }
  }
  // Recorded also after a failure, so that only a new pair asks again.
  core.champions_key = key;
  core.side.playable = std::move(playable);
  rebuild_and_publish(core);
}

std::vector<std::int32_t> playable_ids(const std::vector<RawOwnedChampion>& champions) {
  std::vector<std::int32_t> ids;
  for (const auto& champion : champions) {
    const auto& owned = champion.ownership;
    const bool usable =
        champion.free_to_play || owned.owned || owned.loyalty_reward || owned.xbox_gp_reward || owned.rental.rented;
    if (champion.id > 0 && usable) ids.push_back(champion.id);
  }
  // Ids 103 (owned), 22 (not usable) and 1 (free to play) give 1, 103, so the order of the answer
  // does not make the list look changed.
  std::sort(ids.begin(), ids.end());
  return ids;
}

asio::awaitable<void> resync_lobby(Core& core) {
  if (!core.client || !core.raw.contains(paths::kLobby)) co_return;
  const lcu::LcuClient client = *core.client;
  auto answer = co_await client.get(std::string(paths::kLobby));
  if (!answer) {
    logger()->debug("lobby resync: {}", answer.error().to_string());
    co_return;
  }
  // An answer without a lobby leaves the held one in place.
  if (!answer->has_value()) co_return;
  core.raw.set(paths::kLobby, std::move(*answer));
  // Must follow the store, since it reads the champions key from the new lobby. It also marks the
  // chat dirty, so a resync leads to a chat fetch even when the lobby is unchanged.
  co_await on_lobby_changed(core);
  rebuild_and_publish(core);
}

}  // namespace tarn::core
