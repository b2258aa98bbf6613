// Where the League client keeps each skin's and chroma's art, per champion:
// built from the champion's game-data document, then kept in memory and in
// one skins file per game version and champion, so that a champion's
// document is fetched once per game version.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include <boost/asio/awaitable.hpp>

#include "assets/error.hpp"
#include "assets/game_data.hpp"
#include "common/json_read.hpp"
#include "common/result.hpp"

namespace tarn::lcu {
class LcuClient;
}

namespace tarn::assets {

struct SkinPaths {
  std::string splash;
  std::string loading;
  std::string tile;
  std::optional<std::string> chroma;  // a chroma's own image; none for a skin
  friend bool operator==(const SkinPaths&, const SkinPaths&) = default;
};

// Skin ids and chroma ids of one champion side by side; never changed once built.
using SkinPathMap = std::unordered_map<std::int32_t, SkinPaths>;
using SharedSkinPaths = std::shared_ptr<const SkinPathMap>;

class AssetCache;
class DiskCache;

// Chromas go in before their skin, and a later entry replaces an earlier one
// with the same id. Nothing is dropped or rewritten.
SkinPathMap build_skin_paths(RawChampion champion);

// "/lol-game-data/assets/v1/champions/{id}.json"
std::string champion_data_path(std::int32_t champion_id);

// The skins file form: one compact object keyed by the ids in decimal.
std::string serialize_skin_paths(const SkinPathMap& map);
Result<SkinPathMap, json::ReadError> deserialize_skin_paths(std::string_view text);

// The skins file of a version and champion; none when the version is unsafe
// or the file is missing, unreadable or corrupt (logged).
boost::asio::awaitable<std::optional<SkinPathMap>> read_skins_file(const DiskCache& disk, std::string version,
                                                                   std::int32_t champion_id);
boost::asio::awaitable<IoResult> write_skins_file(const DiskCache& disk, std::string version,
                                                  std::int32_t champion_id, const SkinPathMap& map);

// From memory, else the skins file, else the League client (whose 404 counts
// as a champion without skins and is kept like any other answer). Only a map
// that was written to disk is remembered; a failed write is `Cache`.
boost::asio::awaitable<Result<SharedSkinPaths, AssetError>> load_skin_paths(const AssetCache& cache,
                                                                            const lcu::LcuClient& client,
                                                                            std::string version,
                                                                            std::int32_t champion_id);

}  // namespace tarn::assets

namespace tarn::json {

template <>
struct Record<assets::SkinPaths> {
  using R = assets::SkinPaths;
  static constexpr std::string_view name = "SkinPaths";
  static constexpr auto fields = std::tuple{
      Field{"splash", &R::splash},
      Field{"loading", &R::loading},
      Field{"tile", &R::tile},
      Field{"chroma", &R::chroma},
  };
  static constexpr bool requires_every_key = true;
  static constexpr bool requires_all_array_elements = true;
};

}  // namespace tarn::json
