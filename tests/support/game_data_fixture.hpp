// Game-data documents shaped like the League client's answers under
// "/lol-game-data/assets/v1/": every key a real answer carries, most of which
// the asset records do not read, generated in any size.
#pragma once

#include <cstddef>

#include <nlohmann/json.hpp>

namespace tarn::testing {

struct GameDataSizes {
  std::size_t champions = 170;
  std::size_t spells = 60;
  std::size_t perks = 200;
  std::size_t styles = 5;
};

// "champion-summary.json": the client's placeholder entry with id -1 first,
// then the champions in id order.
nlohmann::json champion_summary_document(std::size_t champions);
// "summoner-spells.json"
nlohmann::json summoner_spells_document(std::size_t spells);
// "perks.json": stat shards (ids 5001...) and runes (8000s).
nlohmann::json perks_document(std::size_t perks);
// "perkstyles.json": an object with "schemaVersion" and "styles", each style
// with a keystone slot, three regular slots and three stat-shard slots.
nlohmann::json perk_styles_document(std::size_t styles);
// "champions/{id}.json", with `skins` skins of two chromas each.
nlohmann::json champion_document(int id, std::size_t skins);

}  // namespace tarn::testing
