// The catalog build: keep what devices need, index every image path, order
// the lists.
#include "assets/build.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string_view>

namespace tarn::assets {
namespace {

// An unrecognised type is kept as Unknown and not treated as an error, so a new slot type in the
// client's data does not stop the build.
PerkSlotKind slot_kind(std::string_view type) {
  if (type == "kKeyStone") return PerkSlotKind::Keystone;
  if (type == "kMixedRegularSplashable") return PerkSlotKind::Regular;
  if (type == "kStatMod") return PerkSlotKind::StatShard;
  return PerkSlotKind::Unknown;
}

// Both ends are inclusive, 0 to 4294967295. It has to run before the casts in build_catalog, which
// would wrap instead of failing: -1 would become 4294967295 and 4294967296 would become 0.
bool fits_u32(std::int64_t id) { return id >= 0 && id <= std::numeric_limits<std::uint32_t>::max(); }

}  // namespace

std::vector<CatalogPerkSlot> convert_perk_slots(std::vector<RawPerkSlot> slots) {
  std::vector<CatalogPerkSlot> converted;
  converted.reserve(slots.size());
  // Slots map one to one and in order, unknown kinds included, so a slot's position is the same
  // before and after.
  for (RawPerkSlot& slot : slots) converted.push_back({slot_kind(slot.type), std::move(slot.perks)});
  return converted;
}

// Each list is walked once: an entry's image path moves into the index and its remaining fields
// into the catalog. The inputs are left moved-from, which is why they are taken by value.
std::pair<Catalog, Index> build_catalog(const std::string& version, const std::optional<std::string>& locale,
                                        std::vector<RawChampionSummary> champions, std::vector<RawSpell> spells,
                                        std::vector<RawPerk> perks, std::vector<RawPerkStyle> styles) {
  Catalog catalog;
  catalog.game_version = version;
  catalog.locale = locale;
  Index index;

  catalog.champions.reserve(champions.size());
  for (RawChampionSummary& champion : champions) {
    // Skipped before either insert, so a dropped champion is missing from the catalog and the
    // index alike.
    if (champion.id < 1) continue;
    // When an id appears twice the later path wins in the index, while the catalog list keeps both
    // entries.
    index.champion_icons.insert_or_assign(champion.id, std::move(champion.square_portrait_path));
    catalog.champions.push_back({champion.id, std::move(champion.name), std::move(champion.alias)});
  }

  catalog.spells.reserve(spells.size());
  for (RawSpell& spell : spells) {
    if (!fits_u32(spell.id)) continue;
    const auto id = static_cast<std::uint32_t>(spell.id);
    index.spells.insert_or_assign(id, std::move(spell.icon_path));
    catalog.spells.push_back({id, std::move(spell.name), std::move(spell.game_modes)});
  }

  catalog.perks.reserve(perks.size());
  for (RawPerk& perk : perks) {
    if (!fits_u32(perk.id)) continue;
    const auto id = static_cast<std::uint32_t>(perk.id);
    index.perks.insert_or_assign(id, std::move(perk.icon_path));
    catalog.perks.push_back({id, std::move(perk.name), std::move(perk.short_desc)});
  }

  // Styles come after the perks so that a style's icon wins over a perk's.
  catalog.perk_styles.reserve(styles.size());
  // Styles share the perks map, because a perk reference names either one. They are not sorted
  // below.
  for (RawPerkStyle& style : styles) {
    index.perks.insert_or_assign(style.id, std::move(style.icon_path));
    catalog.perk_styles.push_back({style.id, std::move(style.name), std::move(style.allowed_sub_styles),
                                   convert_perk_slots(std::move(style.slots)), std::move(style.default_perks)});
  }

  // std::string compares its bytes as unsigned char, so names sort by their
  // UTF-8 bytes: capitals before small letters, non-ASCII last.
  std::ranges::stable_sort(catalog.champions, {}, &CatalogChampion::name);
  // Sorting after the index is filled is fine because the index is keyed by id and holds no list
  // positions.
  std::ranges::stable_sort(catalog.spells, {}, &CatalogSpell::id);
  std::ranges::stable_sort(catalog.perks, {}, &CatalogPerk::id);
  return {std::move(catalog), std::move(index)};
}

}  // namespace tarn::assets
