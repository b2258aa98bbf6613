// The JSON forms of the State's parts as devices receive them, each part
// writable on its own (a device gets one part per message) and the whole
// State as one object. Writing cannot fail: a float that is not finite is
// written as null and invalid UTF-8 as U+FFFD.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/json_write.hpp"
#include "core/view/state.hpp"

namespace tarn::core {

void write_json(json::Writer& out, const Connection& connection);
void write_json(json::Writer& out, Phase phase);
void write_json(json::Writer& out, const std::vector<Queue>& queues);
void write_json(json::Writer& out, const std::optional<Lobby>& lobby);
void write_json(json::Writer& out, const std::optional<Search>& search);
void write_json(json::Writer& out, const std::optional<ReadyCheck>& ready_check);
void write_json(json::Writer& out, const std::optional<ChampSelect>& champ_select);
void write_json(json::Writer& out, const std::optional<Runes>& runes);
void write_json(json::Writer& out, const std::optional<Game>& game);
void write_json(json::Writer& out, const Chat& chat);
void write_json(json::Writer& out, const std::vector<Friend>& friends);
void write_json(json::Writer& out, const std::vector<std::int32_t>& playable);
void write_json(json::Writer& out, const std::vector<Invitation>& invites);

// {"connection":…,"phase":…,…,"invites":…}: the thirteen parts in order.
void write_json(json::Writer& out, const State& state);
std::string to_json(const State& state);

}  // namespace tarn::core
