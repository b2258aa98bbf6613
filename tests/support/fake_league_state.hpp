// The fake League client's state as a map from API path to JSON value, served
// to every GET of those paths and changed between test steps, with the
// events a real client pushes when a value changes; plus answers shaped like
// a real client's for the paths the core reads besides the watched ones.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "common/json.hpp"
#include "support/fake_lcu.hpp"

namespace tarn::testing {

// The text of one event message of the client's event WebSocket.
std::string event_frame(const std::string& uri, const std::string& event_type, const json::Value& data);

class FakeLeagueState {
 public:
  explicit FakeLeagueState(FakeLcu& lcu);

  // GET path answers the value from now on.
  void set(const std::string& path, json::Value value);
  // GET path answers 404 from now on.
  void remove(const std::string& path);
  // GET path answers this (an error status, a delay) from now on, until the
  // next set or remove.
  void answer(const std::string& path, FakeAnswer answer);

  // Changes the value and pushes the client's "Update" (or, for remove_and_push,
  // "Delete") event for it.
  void update(const std::string& path, json::Value value);
  void remove_and_push(const std::string& path);
  void push_event(const std::string& uri, const std::string& event_type, const json::Value& data);

  // A League client whose player sits in the five-member flex lobby: the
  // watched paths of that moment, region and locale, the game version,
  // chat, friends and the champions playable in the lobby's queue.
  void load_flex_lobby();

  // GET requests the fake received for exactly this target so far.
  std::size_t gets(const std::string& target) const;
  // When each GET of a path set here was answered, oldest first.
  std::vector<std::chrono::steady_clock::time_point> answered_at(const std::string& path) const;

 private:
  struct Paths {
    std::mutex mutex;
    std::map<std::string, FakeAnswer> answers;
    std::map<std::string, std::vector<std::chrono::steady_clock::time_point>> answered_at;
  };
  void serve(const std::string& path, FakeAnswer answer);

  FakeLcu& lcu_;
  std::shared_ptr<Paths> paths_ = std::make_shared<Paths>();
  std::set<std::string> routed_;
};

namespace league {

inline constexpr const char* kGameVersion = "14.12.593.6924+branch.releases-14-12.code.public.content.release";
inline constexpr std::int32_t kFlexQueue = 440;

// "/riotclient/region-locale"
json::Value region_locale(const std::string& locale, const std::string& region);
// "/lol-chat/v1/session" of a connected chat.
json::Value chat_session();
// "/lol-chat/v1/conversations": a direct conversation, then the lobby's
// party room (its id starts with the lobby's chat id), then an older room.
json::Value conversations();
// "/lol-champions/v1/inventories/{id}/{queue}/champions-minimal-per-queue":
// owned, free, rented, granted and unusable champions, not sorted.
json::Value champions_for_queue();
// The per-queue champions path of the local player in a queue.
std::string champions_path(std::int32_t queue_id);
// "/lol-summoner/v1/summoners/{id}"
json::Value summoner(std::uint64_t summoner_id, const std::string& game_name, const std::string& tag_line);
std::string summoner_path(std::uint64_t summoner_id);
// "/liveclientdata/gamestats"
json::Value game_stats(double game_time);

}  // namespace league
}  // namespace tarn::testing
