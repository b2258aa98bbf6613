// Generated game-data documents.
#include "support/game_data_fixture.hpp"

#include <string>

namespace tarn::testing {
namespace {

using Json = nlohmann::json;

std::string text(const char* prefix, std::size_t n) { return prefix + std::to_string(n); }

// A negative id marks the placeholder entry, which gets an empty roles array, while other ids get
// two roles. The alias repeats the name.
Json champion_summary(int id, const std::string& name) {
  return Json{
      {"id", id},
      {"name", name},
      {"alias", name},
      {"squarePortraitPath", "/lol-game-data/assets/v1/champion-icons/" + std::to_string(id) + ".png"},
      {"roles", id < 0 ? Json::array() : Json{"fighter", "tank"}},
  };
}

// Only the id, the name and the icon path depend on `id`: spell(4) gives "Spell 4" and
// "Summoner_4.png". The other values are the same for each spell.
Json spell(std::size_t id) {
  return Json{
      {"id", id},
      {"name", text("Spell ", id)},
      {"description", "Teleports your champion a short distance toward your cursor's location."},
      {"summonerLevel", 7},
      {"cooldown", 300},
      {"gameModes", {"CLASSIC", "ARAM", "URF", "NEXUSBLITZ", "ONEFORALL", "TUTORIAL", "PRACTICETOOL"}},
      {"iconPath", text("/lol-game-data/assets/DATA/Spells/Icons2D/Summoner_", id) + ".png"},
  };
}

// The markup and the `@...@` placeholders stay in the texts as literal characters, and nothing
// here expands them.
Json perk(std::size_t id) {
  return Json{
      {"id", id},
      {"name", text("Rune ", id)},
      {"majorChangePatchVersion", "11.23"},
      {"tooltip", "Hitting an enemy champion with 3 consecutive basic attacks deals @GraphicalDamage@ bonus "
                  "<lol-uikit-tooltipped-keyword key='LinkTooltip_Description_Adaptive'>adaptive damage</...>."},
      {"shortDesc", "Hitting an enemy champion 3 consecutive times makes them vulnerable."},
      {"longDesc", "Hitting an enemy champion with 3 consecutive basic attacks deals bonus adaptive damage and "
                   "makes them vulnerable, increasing the damage they take by 8% from all sources for 6s."},
      {"recommendationDescriptor", "Burst damage"},
      {"iconPath", text("/lol-game-data/assets/v1/perk-images/Styles/Precision/Rune", id) + ".png"},
      {"endOfGameStatDescs", {"Total Bonus Damage: @eogvar1@", "Expose Damage: @eogvar2@"}},
      {"recommendationDescriptorAttributes", Json::object()},
  };
}

// Lists `count` consecutive perk ids from `first` on: first 5005 and count 3 give 5005, 5006 and
// 5007. The list starts as an array, so a count of zero yields [] and not null.
Json slot(const char* type, const char* label, std::size_t first, std::size_t count) {
  Json perks = Json::array();
  for (std::size_t i = 0; i < count; ++i) perks.push_back(first + i);
  return Json{{"type", type}, {"slotLabel", label}, {"perks", perks}};
}

// Each style has a block of a hundred ids, and its perks are offsets from the style id. Index 2
// gives style 8200, keystones 8205 to 8208 and regular slots starting at 8209, 8212 and 8215. The
// default page takes the first perk of these four slots, so a changed offset must change in both
// places. The stat slots are the same for each style and stay within 5001 to 5010, the shard ids
// of perks_document.
Json style(std::size_t index) {
  const std::size_t id = 8000 + 100 * index;
  return Json{
      {"id", id},
      {"name", text("Style ", id)},
      {"tooltip", "Improved attacks and sustained damage"},
      {"iconPath", text("/lol-game-data/assets/v1/perk-images/Styles/7201_Style", id) + ".png"},
      {"assetMap", {{"p" + std::to_string(id) + "_s0_k0", "/lol-game-data/assets/ASSETS/Perks/keystone.png"},
                    {"svg_icon", "/lol-game-data/assets/ASSETS/Perks/Styles/icon.svg"}}},
      {"isAdvanced", false},
      {"allowedSubStyles", {8000, 8100, 8200, 8300, 8400}},
      {"subStyleBonus", {{{"styleId", 8100}, {"perkId", 8009}}}},
      {"slots",
       {slot("kKeyStone", "", id + 5, 4), slot("kMixedRegularSplashable", "Heroism", id + 9, 3),
        slot("kMixedRegularSplashable", "Legend", id + 12, 3), slot("kMixedRegularSplashable", "Combat", id + 15, 3),
        slot("kStatMod", "Offense", 5005, 3), slot("kStatMod", "Flex", 5008, 3), slot("kStatMod", "Defense", 5001, 3)}},
      {"defaultPageName", "Precision: Lethal Tempo"},
      {"defaultSubStyle", 8200},
      {"defaultPerks", {id + 5, id + 9, id + 12, id + 15, 8226, 8210, 5005, 5008, 5002}},
      {"defaultPerksWhenSplashed", {id + 9, id + 12}},
      {"defaultStatModsPerSubStyle", {{{"id", "8100"}, {"perks", {5008, 5008, 5002}}}}},
  };
}

// champion_document passes the skin id times ten plus 1 or 2, which keeps the chroma ids of
// different skins apart.
Json chroma(int id) {
  return Json{
      {"id", id},
      {"name", "Chroma " + std::to_string(id)},
      {"chromaPath", "/lol-game-data/assets/v1/champion-chroma-images/" + std::to_string(id) + ".png"},
      {"colors", {"#C0C0C0", "#C0C0C0"}},
      {"descriptions", Json::array()},
      {"rarities", Json::array()},
  };
}

}  // namespace

// Returns `champions` + 1 entries, because the placeholder is not counted.
Json champion_summary_document(std::size_t champions) {
  Json document = Json::array();
  document.push_back(champion_summary(-1, "None"));
  // 37 and 1000 share no factor, so the first thousand names are distinct: id 1 becomes "Champion
  // 37", id 27 "Champion 999" and id 28 "Champion 36".
  for (std::size_t i = 1; i <= champions; ++i) {
    // Names in neither id nor name order, as the client's are.
    document.push_back(champion_summary(static_cast<int>(i), text("Champion ", (i * 37) % 1000)));
  }
  return document;
}

// Ids run downwards, so 3 gives 3, 2, 1. The test `i >= 1` stops the unsigned index at zero before
// it can wrap, and a count of zero gives an empty array.
Json summoner_spells_document(std::size_t spells) {
  Json document = Json::array();
  for (std::size_t i = spells; i >= 1; --i) document.push_back(spell(i));
  return document;
}

// The first ten entries are shards 5001 to 5010. Runes then go on from the running index, not from
// zero, so the eleventh entry is 8010 and ids 8000 to 8009 do not occur.
Json perks_document(std::size_t perks) {
  Json document = Json::array();
  for (std::size_t i = 0; i < perks; ++i) document.push_back(perk(i < 10 ? 5001 + i : 8000 + i));
  return document;
}

Json perk_styles_document(std::size_t styles) {
  Json list = Json::array();
  for (std::size_t i = 0; i < styles; ++i) list.push_back(style(i));
  return Json{{"schemaVersion", 2}, {"styles", list}};
}

// Skin 0 is the base skin: it has an empty chroma list and null for its chroma path, skin lines
// and description. Later skins fill all of these.
Json champion_document(int id, std::size_t skins) {
  Json skin_list = Json::array();
  for (std::size_t i = 0; i < skins; ++i) {
    // Skin 1 of champion 266 becomes 266001, and its chromas 2660011 and 2660012. Ids stay within
    // the champion's own block for up to 1000 skins.
    const int skin_id = id * 1000 + static_cast<int>(i);
    const std::string base = "/lol-game-data/assets/ASSETS/Characters/Champion/Skins/Skin" + std::to_string(i);
    skin_list.push_back(Json{
        {"id", skin_id},
        {"isBase", i == 0},
        {"name", "Skin " + std::to_string(skin_id)},
        {"splashPath", base + "/Splash.jpg"},
        {"uncenteredSplashPath", base + "/UncenteredSplash.jpg"},
        {"tilePath", base + "/Tile.jpg"},
        {"loadScreenPath", base + "/LoadScreen.jpg"},
        {"skinType", ""},
        {"rarity", "kNoRarity"},
        {"isLegacy", false},
        {"splashVideoPath", nullptr},
        {"collectionSplashVideoPath", nullptr},
        {"featuresText", nullptr},
        {"chromaPath", i == 0 ? Json(nullptr) : Json(base + "/Chroma.png")},
        {"emblems", nullptr},
        {"regionRarityId", 0},
        {"rarityGemPath", nullptr},
        {"skinLines", i == 0 ? Json(nullptr) : Json{{{"id", 1}}}},
        {"description", i == 0 ? Json(nullptr) : Json("A skin.")},
        {"chromas", i == 0 ? Json::array() : Json{chroma(skin_id * 10 + 1), chroma(skin_id * 10 + 2)}},
    });
  }
  // The name comes straight from the id here, so it differs from the summary's: id 1 is "Champion
  // 1" in this document and "Champion 37" in champion_summary_document.
  return Json{
      {"id", id},
      {"name", "Champion " + std::to_string(id)},
      {"alias", "Champion" + std::to_string(id)},
      {"title", "the Darkin Blade"},
      {"shortBio", "Once honored defenders of Shurima against the Void..."},
      {"tacticalInfo", {{"style", 10}, {"difficulty", 2}, {"damageType", "kPhysical"}}},
      {"playstyleInfo", {{"damage", 3}, {"durability", 3}, {"crowdControl", 2}, {"mobility", 2}, {"utility", 2}}},
      {"squarePortraitPath", "/lol-game-data/assets/v1/champion-icons/" + std::to_string(id) + ".png"},
      {"stingerSfxPath", "/lol-game-data/assets/v1/champion-sfx-audios/" + std::to_string(id) + ".ogg"},
      {"roles", {"fighter", "tank"}},
      {"skins", skin_list},
      {"passive", {{"name", "Deathbringer Stance"}, {"abilityIconPath", "/x.png"}, {"description", "..."}}},
      {"spells", Json::array({Json{{"spellKey", "q"}, {"name", "The Darkin Blade"}, {"cooldownCoefficients", {18, 16, 14}}}})},
  };
}

}  // namespace tarn::testing
