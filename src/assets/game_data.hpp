// The League client's game-data documents under "/lol-game-data/assets/v1/",
// as the asset subsystem reads them: camelCase keys, an absent key gives the
// field's zero value, null or a value of another kind fails the whole
// document, and a record may also come as an array of its fields in order.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "common/json_read.hpp"

namespace tarn::assets {

inline constexpr std::string_view kChampionSummaryPath = "/lol-game-data/assets/v1/champion-summary.json";
inline constexpr std::string_view kSummonerSpellsPath = "/lol-game-data/assets/v1/summoner-spells.json";
inline constexpr std::string_view kPerksPath = "/lol-game-data/assets/v1/perks.json";
inline constexpr std::string_view kPerkStylesPath = "/lol-game-data/assets/v1/perkstyles.json";
// With the champion id in decimal in place of the braces.
inline constexpr std::string_view kChampionPathTemplate = "/lol-game-data/assets/v1/champions/{}.json";

// One element of the champion summaries.
struct RawChampionSummary {
  std::int32_t id = 0;
  std::string name;
  std::string alias;
  std::string square_portrait_path;
  friend bool operator==(const RawChampionSummary&, const RawChampionSummary&) = default;
};

// One summoner spell; ids wider than 32 bits read and are dropped later.
struct RawSpell {
  std::int64_t id = 0;
  std::string name;
  std::vector<std::string> game_modes;
  std::string icon_path;
  friend bool operator==(const RawSpell&, const RawSpell&) = default;
};

struct RawPerk {
  std::int64_t id = 0;
  std::string name;
  std::string short_desc;
  std::string icon_path;
  friend bool operator==(const RawPerk&, const RawPerk&) = default;
};

struct RawPerkSlot {
  std::string type;  // "kKeyStone", "kMixedRegularSplashable", "kStatMod", ...
  std::vector<std::uint32_t> perks;
  friend bool operator==(const RawPerkSlot&, const RawPerkSlot&) = default;
};

struct RawPerkStyle {
  std::uint32_t id = 0;
  std::string name;
  std::string icon_path;
  std::vector<std::uint32_t> allowed_sub_styles;
  std::vector<RawPerkSlot> slots;
  std::vector<std::uint32_t> default_perks;
  friend bool operator==(const RawPerkStyle&, const RawPerkStyle&) = default;
};

// The perk styles document; only its styles are used.
struct RawPerkStyles {
  std::vector<RawPerkStyle> styles;
  friend bool operator==(const RawPerkStyles&, const RawPerkStyles&) = default;
};

struct RawChroma {
  std::int32_t id = 0;
  std::string chroma_path;
  friend bool operator==(const RawChroma&, const RawChroma&) = default;
};

struct RawSkin {
  std::int32_t id = 0;
  std::string splash_path;
  std::string load_screen_path;
  std::string tile_path;
  std::vector<RawChroma> chromas;
  friend bool operator==(const RawSkin&, const RawSkin&) = default;
};

// One champion's full document; only its skins are used.
struct RawChampion {
  std::vector<RawSkin> skins;
  friend bool operator==(const RawChampion&, const RawChampion&) = default;
};

}  // namespace tarn::assets

namespace tarn::json {

template <>
struct Record<assets::RawChampionSummary> {
  using R = assets::RawChampionSummary;
  static constexpr std::string_view name = "RawChampionSummary";
  static constexpr auto fields = std::tuple{
      Field{"id", &R::id},
      Field{"name", &R::name},
      Field{"alias", &R::alias},
      Field{"squarePortraitPath", &R::square_portrait_path},
  };
};

template <>
struct Record<assets::RawSpell> {
  using R = assets::RawSpell;
  static constexpr std::string_view name = "RawSpell";
  static constexpr auto fields = std::tuple{
      Field{"id", &R::id},
      Field{"name", &R::name},
      Field{"gameModes", &R::game_modes},
      Field{"iconPath", &R::icon_path},
  };
};

template <>
struct Record<assets::RawPerk> {
  using R = assets::RawPerk;
  static constexpr std::string_view name = "RawPerk";
  static constexpr auto fields = std::tuple{
      Field{"id", &R::id},
      Field{"name", &R::name},
      Field{"shortDesc", &R::short_desc},
      Field{"iconPath", &R::icon_path},
  };
};

template <>
struct Record<assets::RawPerkSlot> {
  using R = assets::RawPerkSlot;
  static constexpr std::string_view name = "RawPerkSlot";
  static constexpr auto fields = std::tuple{
      Field{"type", &R::type},
      Field{"perks", &R::perks},
  };
};

template <>
struct Record<assets::RawPerkStyle> {
  using R = assets::RawPerkStyle;
  static constexpr std::string_view name = "RawPerkStyle";
  static constexpr auto fields = std::tuple{
      Field{"id", &R::id},
      Field{"name", &R::name},
      Field{"iconPath", &R::icon_path},
      Field{"allowedSubStyles", &R::allowed_sub_styles},
      Field{"slots", &R::slots},
      Field{"defaultPerks", &R::default_perks},
  };
};

template <>
struct Record<assets::RawPerkStyles> {
  using R = assets::RawPerkStyles;
  static constexpr std::string_view name = "RawPerkStyles";
  static constexpr auto fields = std::tuple{Field{"styles", &R::styles}};
};

template <>
struct Record<assets::RawChroma> {
  using R = assets::RawChroma;
  static constexpr std::string_view name = "RawChroma";
  static constexpr auto fields = std::tuple{
      Field{"id", &R::id},
      Field{"chromaPath", &R::chroma_path},
  };
};

template <>
struct Record<assets::RawSkin> {
  using R = assets::RawSkin;
  static constexpr std::string_view name = "RawSkin";
  static constexpr auto fields = std::tuple{
      Field{"id", &R::id},
      Field{"splashPath", &R::splash_path},
      Field{"loadScreenPath", &R::load_screen_path},
      Field{"tilePath", &R::tile_path},
      Field{"chromas", &R::chromas},
  };
};

template <>
struct Record<assets::RawChampion> {
  using R = assets::RawChampion;
  static constexpr std::string_view name = "RawChampion";
  static constexpr auto fields = std::tuple{Field{"skins", &R::skins}};
};

}  // namespace tarn::json
