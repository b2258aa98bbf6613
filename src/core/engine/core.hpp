// The core's main task and its record: everything the task owns, and the
// operations of its turns. Only the main task touches a Core, so nothing in
// it is locked; other tasks reach the core through channels alone.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include "common/channel.hpp"
#include "common/random_index.hpp"
#include "common/watch.hpp"
#include "core/engine/handle.hpp"
#include "core/raw/raw_champ_select.hpp"
#include "core/raw/raw_store.hpp"
#include "core/view/side_data.hpp"
#include "core/view/state.hpp"
#include "lcu/client.hpp"
#include "lcu/live.hpp"
#include "lcu/supervisor.hpp"

namespace tarn::core {

// Events under this prefix are passed on by the supervisor only to mark the
// chat for the next fetch.
inline constexpr std::string_view kChatPrefix = "/lol-chat/v1/";

// What one name lookup found: the summoner id and its display name, if any.
using SummonerName = std::pair<std::uint64_t, std::optional<std::string>>;
using NamesSender = UnboundedSender<SummonerName>;
using NamesReceiver = Receiver<SummonerName>;

// The (summoner id, queue id) pair the playable champions are fetched for.
using ChampionsKey = std::pair<std::uint64_t, std::int32_t>;

struct Core {
  Core(WatchSender<State> state_tx, WatchSender<ClientSlot> client_tx, NamesSender names_tx,
       std::optional<lcu::LiveClient> live, boost::asio::any_io_executor tasks, CoreTimings timings)
      : names_tx(std::move(names_tx)),
        state_tx(std::move(state_tx)),
        client_tx(std::move(client_tx)),
        live(std::move(live)),
        tasks(std::move(tasks)),
        timings(timings) {}

  RawStore raw;
  std::optional<lcu::LcuClient> client;
  // The connection details, game time, last chat fetch, playable champions
  // and name cache the view is derived from besides the store.
  SideData side;
  std::optional<ChampionsKey> champions_key;
  std::optional<std::int32_t> carousel_champion;
  std::optional<std::chrono::steady_clock::time_point> last_chat_fetch;
  bool chat_dirty = false;
  bool champions_dirty = false;
  std::unordered_set<std::uint64_t> pending_names;

  NamesSender names_tx;
  WatchSender<State> state_tx;
  WatchSender<ClientSlot> client_tx;
  std::optional<lcu::LiveClient> live;
  // Where command tasks and name lookups are spawned: off the main task's
  // thread, so that they never hold it up.
  boost::asio::any_io_executor tasks;
  CoreTimings timings;
};

// ---- The main loop -------------------------------------------------------

// The main task: waits on its six sources and handles one event per turn,
// completely, until the event or the command channel closes. Must run on a
// strand (or a single-threaded context). Dropping the Core at its end closes
// both watches.
boost::asio::awaitable<void> run_core(Core core, lcu::LcuEventReceiver events, Receiver<CommandRequest> commands,
                                      NamesReceiver names, PickIndex pick_start);

// ---- Commands ------------------------------------------------------------

// Answers "League client not connected" at once without a client; otherwise
// starts the command in a task of its own against the published State.
void dispatch_command(const Core& core, CommandRequest request);

boost::asio::awaitable<void> execute_and_reply(lcu::LcuClient client, std::shared_ptr<const State> state,
                                               Command cmd, OneshotSender<CommandResult> reply);

// ---- League client events ------------------------------------------------

boost::asio::awaitable<void> on_connected(Core& core, lcu::LcuClient client, lcu::Credentials credentials);
boost::asio::awaitable<void> on_client_event(Core& core, lcu::Payload payload);
void on_disconnected(Core& core);

// The text before the first "+" of the client's game version.
std::string game_version_from(const std::string& text);

// ---- Periodic refreshes --------------------------------------------------

boost::asio::awaitable<void> refresh_game_time(Core& core);
boost::asio::awaitable<void> refresh_chat(Core& core);
boost::asio::awaitable<void> refresh_playable(Core& core);
boost::asio::awaitable<void> resync_lobby(Core& core);

// The ids of the entries with a positive id that are owned, free, granted or
// rented, ascending; duplicates stay.
std::vector<std::int32_t> playable_ids(const std::vector<RawOwnedChampion>& champions);

// The id of the first conversation, in the list's order, whose id starts
// with the room id.
std::optional<std::string> lobby_conversation(const std::vector<RawConversation>& conversations,
                                              const std::string& room_id);

// ---- Lobby follow-ups ----------------------------------------------------

// The (local summoner, queue) pair of the stored lobby, when both are non-zero.
std::optional<ChampionsKey> lobby_champions_key(const RawStore& raw);

boost::asio::awaitable<void> on_lobby_changed(Core& core);
boost::asio::awaitable<void> refresh_available_bots(Core& core);
boost::asio::awaitable<void> refresh_skin_carousel(Core& core);
// The same, with the session the caller has just read from the store.
boost::asio::awaitable<void> refresh_skin_carousel(Core& core, const std::optional<RawChampSelect>& session);

// ---- Summoner names ------------------------------------------------------

// The ids the State shows without a name, in the order members, champion
// select players, sent invitations, chat senders, received invitations;
// runs of one id shrink to one.
std::vector<std::uint64_t> collect_unnamed_summoners(const State& state);

// "{game name}#{tag line}", the game name alone, or none without a game name.
std::optional<std::string> summoner_display_name(const RawSummoner& summoner);

// Starts a lookup for every collected id not yet looked up this connection.
void start_name_lookups(Core& core, const State& state);

boost::asio::awaitable<void> lookup_summoner_name(lcu::LcuClient client, NamesSender names_tx, std::uint64_t id);

// A lookup's result: a found name enters the cache and the view is rebuilt.
void on_summoner_name(Core& core, SummonerName result);

// ---- Publication ---------------------------------------------------------

// Derives the State, starts the name lookups it calls for and publishes it
// when it differs from the published one. Returns whether it published.
bool rebuild_and_publish(Core& core);
// The same, with the champion-select session the caller has just read from
// the store.
bool rebuild_and_publish(Core& core, const std::optional<RawChampSelect>& session);

// Replaces the published State only when `next` differs from it, compared
// under the watch's write lock; an equal State wakes nobody.
bool publish_if_changed(WatchSender<State>& state_tx, State next);

}  // namespace tarn::core
