// The catalog's JSON form: written and read by the records' field tables.
#include "assets/catalog.hpp"

#include <algorithm>
#include <array>
#include <span>

#include "common/json.hpp"
#include "common/json_record_write.hpp"

namespace tarn::json {

using assets::Catalog;
using assets::CatalogChampion;
using assets::CatalogPerk;
using assets::CatalogPerkSlot;
using assets::CatalogPerkStyle;
using assets::CatalogSpell;
using assets::Data;
using assets::Index;
using assets::PerkSlotKind;

// The system's own file: every field must be there, in either form.
struct StrictRecord {
  static constexpr bool requires_every_key = true;
  static constexpr bool requires_all_array_elements = true;
};

template <>
struct Record<CatalogChampion> : StrictRecord {
  static constexpr std::string_view name = "CatalogChampion";
  static constexpr auto fields = std::tuple{
      Field{"id", &CatalogChampion::id},
      Field{"name", &CatalogChampion::name},
      Field{"alias", &CatalogChampion::alias},
  };
};

template <>
struct Record<CatalogSpell> : StrictRecord {
  static constexpr std::string_view name = "CatalogSpell";
  static constexpr auto fields = std::tuple{
      Field{"id", &CatalogSpell::id},
      Field{"name", &CatalogSpell::name},
      Field{"game_modes", &CatalogSpell::game_modes},
  };
};

template <>
struct Record<CatalogPerk> : StrictRecord {
  static constexpr std::string_view name = "CatalogPerk";
  static constexpr auto fields = std::tuple{
      Field{"id", &CatalogPerk::id},
      Field{"name", &CatalogPerk::name},
      Field{"short_desc", &CatalogPerk::short_desc},
  };
};

template <>
struct Record<CatalogPerkSlot> : StrictRecord {
  static constexpr std::string_view name = "CatalogPerkSlot";
  static constexpr auto fields = std::tuple{
      Field{"kind", &CatalogPerkSlot::kind},
      Field{"perks", &CatalogPerkSlot::perks},
  };
};

template <>
struct Record<CatalogPerkStyle> : StrictRecord {
  static constexpr std::string_view name = "CatalogPerkStyle";
  static constexpr auto fields = std::tuple{
      Field{"id", &CatalogPerkStyle::id},
      Field{"name", &CatalogPerkStyle::name},
      Field{"allowed_sub_styles", &CatalogPerkStyle::allowed_sub_styles},
      Field{"slots", &CatalogPerkStyle::slots},
      Field{"default_perks", &CatalogPerkStyle::default_perks},
  };
};

template <>
struct Record<Catalog> : StrictRecord {
  static constexpr std::string_view name = "Catalog";
  static constexpr auto fields = std::tuple{
      Field{"game_version", &Catalog::game_version},
      Field{"locale", &Catalog::locale},
      Field{"champions", &Catalog::champions},
      Field{"spells", &Catalog::spells},
      Field{"perks", &Catalog::perks},
      Field{"perk_styles", &Catalog::perk_styles},
  };
};

template <>
struct Record<Index> : StrictRecord {
  static constexpr std::string_view name = "Index";
  static constexpr auto fields = std::tuple{
      Field{"champion_icons", &Index::champion_icons},
      Field{"spells", &Index::spells},
      Field{"perks", &Index::perks},
  };
};

template <>
struct Record<Data> : StrictRecord {
  static constexpr std::string_view name = "Data";
  static constexpr auto fields = std::tuple{
      Field{"catalog", &Data::catalog},
      Field{"index", &Data::index},
  };
};

namespace {

constexpr std::array<std::pair<PerkSlotKind, std::string_view>, 4> kSlotKindNames{{
    {PerkSlotKind::Keystone, "keystone"},
    {PerkSlotKind::Regular, "regular"},
    {PerkSlotKind::StatShard, "stat_shard"},
    {PerkSlotKind::Unknown, "unknown"},
}};

}  // namespace

template <>
struct Reader<PerkSlotKind> {
  static Result<PerkSlotKind, ReadError> read(const Value& value) {
    if (!value.is_string()) return invalid_type(value, "enum PerkSlotKind");
    const auto& text = value.get_ref<const std::string&>();
    for (const auto& [kind, name] : kSlotKindNames) {
      if (text == name) return kind;
    }
    return ReadError{"unknown variant `" + text + "`, expected one of `keystone`, `regular`, `stat_shard`, `unknown`"};
  }
};

template <>
struct ValueWriter<PerkSlotKind> {
  static void write(Writer& out, PerkSlotKind kind) {
    for (const auto& [each, name] : kSlotKindNames) {
      if (each == kind) out.string(name);
    }
  }
};

}  // namespace tarn::json

namespace tarn::assets {
namespace {

// The objects of a catalog file that are records, by the keys leading to
// them. A key named twice in one of them fails the file; in the index maps
// the later entry wins, and skipped values are not looked into.
bool is_record_object(std::span<const std::string> key_path) {
  using KeyPath = std::vector<std::string_view>;
  static const KeyPath kRecordPaths[] = {
      {},
      {"catalog"},
      {"index"},
      {"catalog", "champions"},
      {"catalog", "spells"},
      {"catalog", "perks"},
      {"catalog", "perk_styles"},
      {"catalog", "perk_styles", "slots"},
  };
  return std::ranges::any_of(kRecordPaths, [&](const KeyPath& record_path) {
    return std::ranges::equal(record_path, key_path);
  });
}

}  // namespace

std::shared_ptr<const Index> new_empty_index() { return std::make_shared<const Index>(); }

std::string serialize_catalog(const Catalog& catalog) { return json::to_text(catalog); }

std::string serialize_data(const Data& data) { return json::to_text(data); }

Result<json::Value, json::ReadError> parse_cache_text(std::string_view text, RecordObjects record_objects) {
  json::ReadOptions options;
  options.refuse_duplicate_keys = true;
  options.refuse_duplicate_keys_in = std::move(record_objects);
  auto value = json::parse(text, options);
  if (!value) {
    if (value.error().repeated_key) return json::ReadError{"duplicate field `" + *value.error().repeated_key + "`"};
    return json::ReadError{std::move(value.error().reason)};
  }
  return Result<json::Value, json::ReadError>(boost::system::in_place_value, std::move(*value));
}

Result<Data, json::ReadError> deserialize_data(std::string_view text) {
  auto value = parse_cache_text(text, is_record_object);
  if (!value) return std::move(value.error());
  return json::read<Data>(*value);
}

}  // namespace tarn::assets
