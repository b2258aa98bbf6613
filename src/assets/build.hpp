// Turning the League client's game data into a catalog and its image index.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "assets/catalog.hpp"
#include "assets/game_data.hpp"

namespace tarn::assets {

// The slots of one style, kinds mapped from the client's type names
// (matched exactly; anything unrecognised is Unknown).
std::vector<CatalogPerkSlot> convert_perk_slots(std::vector<RawPerkSlot> slots);

// Takes the lists over. Champions with an id below 1 and spells or perks whose
// id does not fit 32 unsigned bits are dropped; a style's icon replaces a
// perk's of the same id. Champions come out by name (byte order), spells and
// perks by id, styles in the client's order; equal keys keep the client's
// order. Cannot fail.
std::pair<Catalog, Index> build_catalog(const std::string& version, const std::optional<std::string>& locale,
                                        std::vector<RawChampionSummary> champions, std::vector<RawSpell> spells,
                                        std::vector<RawPerk> perks, std::vector<RawPerkStyle> styles);

}  // namespace tarn::assets
