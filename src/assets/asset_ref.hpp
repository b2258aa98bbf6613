// AssetRef: one League image named by what it shows and an id, and its text
// form, a short relative path such as "champion/266/icon". Devices ask for
// images by this path and the cache stores them under it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace tarn::assets {

enum class SkinImage { Splash, Loading, Tile };

struct AssetRef {
  struct ChampionIcon {  // "champion/{id}/icon"
    std::int32_t id = 0;
    friend bool operator==(const ChampionIcon&, const ChampionIcon&) = default;
  };
  struct Skin {  // "skin/{id}/{splash|loading|tile}"
    std::int32_t id = 0;
    SkinImage image = SkinImage::Splash;
    friend bool operator==(const Skin&, const Skin&) = default;
  };
  struct Chroma {  // "chroma/{id}"
    std::int32_t id = 0;
    friend bool operator==(const Chroma&, const Chroma&) = default;
  };
  struct Spell {  // "spell/{id}"
    std::uint32_t id = 0;
    friend bool operator==(const Spell&, const Spell&) = default;
  };
  struct Perk {  // "perk/{id}", a perk or a perk style
    std::uint32_t id = 0;
    friend bool operator==(const Perk&, const Perk&) = default;
  };
  struct ProfileIcon {  // "profile-icon/{id}"
    std::int32_t id = 0;
    friend bool operator==(const ProfileIcon&, const ProfileIcon&) = default;
  };

  std::variant<ChampionIcon, Skin, Chroma, Spell, Perk, ProfileIcon> target;

  friend bool operator==(const AssetRef&, const AssetRef&) = default;
};

// The path, ids in plain decimal: skin 266001's tile is "skin/266001/tile".
std::string format_asset_ref(const AssetRef& ref);

// Reads a path; surrounding slashes, a '+' and leading zeros in an id are
// accepted, anything else that format_asset_ref would not write is not.
std::optional<AssetRef> parse_asset_ref(std::string_view text);

}  // namespace tarn::assets
