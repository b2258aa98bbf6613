// Every part's JSON comes from the field tables beside its records; this file
// is where those writers are made, once.
#include "core/view/state_json.hpp"

namespace tarn::core {

// Hands each State part, and the State itself, to json::write, which picks the writer from the
// argument's static type, such as the field table Record<State> or the ValueWriter for Phase. The
// overloads share no state, so parts can be written alone and in any order.
void write_json(json::Writer& out, const Connection& connection) { json::write(out, connection); }
void write_json(json::Writer& out, Phase phase) { json::write(out, phase); }
void write_json(json::Writer& out, const std::vector<Queue>& queues) { json::write(out, queues); }
void write_json(json::Writer& out, const std::optional<Lobby>& lobby) { json::write(out, lobby); }
void write_json(json::Writer& out, const std::optional<Search>& search) { json::write(out, search); }
void write_json(json::Writer& out, const std::optional<ReadyCheck>& ready_check) { json::write(out, ready_check); }
void write_json(json::Writer& out, const std::optional<ChampSelect>& champ_select) {
  json::write(out, champ_select);
}
void write_json(json::Writer& out, const std::optional<Runes>& runes) { json::write(out, runes); }
void write_json(json::Writer& out, const std::optional<Game>& game) { json::write(out, game); }
void write_json(json::Writer& out, const Chat& chat) { json::write(out, chat); }
void write_json(json::Writer& out, const std::vector<Friend>& friends) { json::write(out, friends); }
// Picked by element type alone: a second State part held as a vector of std::int32_t would land
// here too.
void write_json(json::Writer& out, const std::vector<std::int32_t>& playable) { json::write(out, playable); }
void write_json(json::Writer& out, const std::vector<Invitation>& invites) { json::write(out, invites); }

// Keys and order come from Record<State>::fields, not from the overloads above, so a new part
// needs an entry there too.
void write_json(json::Writer& out, const State& state) { json::write(out, state); }

std::string to_json(const State& state) { return json::to_text(state); }

}  // namespace tarn::core
