// The asset catalog of one game version and locale (what devices show and
// build rune pages from), its image index (where the League client keeps each
// image; it never leaves the desktop) and the catalog file record holding both.
// Built once, then shared read-only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/json_read.hpp"
#include "common/result.hpp"

namespace tarn::assets {

struct CatalogChampion {
  std::int32_t id = 0;
  std::string name;
  std::string alias;
  friend bool operator==(const CatalogChampion&, const CatalogChampion&) = default;
};

struct CatalogSpell {
  std::uint32_t id = 0;
  std::string name;
  std::vector<std::string> game_modes;  // the client's order, duplicates kept
  friend bool operator==(const CatalogSpell&, const CatalogSpell&) = default;
};

struct CatalogPerk {
  std::uint32_t id = 0;
  std::string name;
  std::string short_desc;
  friend bool operator==(const CatalogPerk&, const CatalogPerk&) = default;
};

// Written as "keystone", "regular", "stat_shard", "unknown".
enum class PerkSlotKind { Keystone, Regular, StatShard, Unknown };

struct CatalogPerkSlot {
  PerkSlotKind kind = PerkSlotKind::Unknown;
  std::vector<std::uint32_t> perks;
  friend bool operator==(const CatalogPerkSlot&, const CatalogPerkSlot&) = default;
};

struct CatalogPerkStyle {
  std::uint32_t id = 0;
  std::string name;
  std::vector<std::uint32_t> allowed_sub_styles;
  std::vector<CatalogPerkSlot> slots;
  std::vector<std::uint32_t> default_perks;
  friend bool operator==(const CatalogPerkStyle&, const CatalogPerkStyle&) = default;
};

struct Catalog {
  std::string game_version;
  std::optional<std::string> locale;
  std::vector<CatalogChampion> champions;  // by name
  std::vector<CatalogSpell> spells;        // by id
  std::vector<CatalogPerk> perks;          // by id
  std::vector<CatalogPerkStyle> perk_styles;  // the client's order
  friend bool operator==(const Catalog&, const Catalog&) = default;
};

// League client image paths by id. Perk styles share `perks` with the perks.
struct Index {
  std::unordered_map<std::int32_t, std::string> champion_icons;
  std::unordered_map<std::uint32_t, std::string> spells;
  std::unordered_map<std::uint32_t, std::string> perks;
  friend bool operator==(const Index&, const Index&) = default;
};

// One catalog file.
struct Data {
  Catalog catalog;
  Index index;
  friend bool operator==(const Data&, const Data&) = default;
};

// The index the asset state holds until a catalog is known.
std::shared_ptr<const Index> new_empty_index();

// Compact JSON, keys in field order, every field written ("locale":null).
std::string serialize_catalog(const Catalog& catalog);
std::string serialize_data(const Data& data);

// Which objects of a cache file are records, by the keys leading to them.
using RecordObjects = std::function<bool(std::span<const std::string> key_path)>;

// A cache file's JSON text; a key named twice inside a record object fails
// as "duplicate field `{key}`".
Result<json::Value, json::ReadError> parse_cache_text(std::string_view text, RecordObjects record_objects);

// Reads a catalog file. Every field but `locale` is required, unknown keys are
// skipped, a key repeated within a record fails ("duplicate field `spells`"),
// as does any other fault; nothing of a bad file is kept.
Result<Data, json::ReadError> deserialize_data(std::string_view text);

}  // namespace tarn::assets
