// Skin-path maps: built from a champion's document, read from and written to
// the skins files, and loaded through memory, disk and the League client.
#include "assets/skin_paths.hpp"

#include <fmt/format.h>

#include "assets/asset_cache.hpp"
#include "assets/cache.hpp"
#include "assets/catalog.hpp"
#include "common/json_record_write.hpp"
#include "lcu/client.hpp"

namespace tarn::assets {
namespace {

// Inside one entry a repeated key fails the file; a repeated id is allowed
// (the later one wins), so the top-level object is not checked.
bool is_entry_object(std::span<const std::string> key_path) { return key_path.size() == 1; }

// Null means not loaded yet. A champion known to have no skins gives a non-null pointer to an
// empty map, so callers must test the pointer and not the map's size. The pointer is copied under
// the read lock and keeps the map alive after the lock is gone.
SharedSkinPaths remembered_skin_paths(const AssetCache& cache, std::int32_t champion_id) {
  return cache.state().read([&](const AssetState& state) -> SharedSkinPaths {
    const auto found = state.skins.find(champion_id);
    return found == state.skins.end() ? nullptr : found->second;
  });
}

}  // namespace

SkinPathMap build_skin_paths(RawChampion champion) {
  SkinPathMap map;
  for (RawSkin& skin : champion.skins) {
    for (RawChroma& chroma : skin.chromas) {
      // The skin's three paths are copied because each further chroma and the skin's own entry
      // still need them. A skin 1000 with one chroma 1001 gives two entries with equal splash,
      // loading and tile paths, and only 1001 has a chroma path.
      map.insert_or_assign(chroma.id,
                           SkinPaths{skin.splash_path, skin.load_screen_path, skin.tile_path,
                                     std::move(chroma.chroma_path)});
    }
    // Last use of the skin's strings, so they can be moved. Moving them before the chroma loop
    // would leave the chromas with emptied paths.
    map.insert_or_assign(skin.id, SkinPaths{std::move(skin.splash_path), std::move(skin.load_screen_path),
                                            std::move(skin.tile_path), std::nullopt});
  }
  return map;
}

std::string champion_data_path(std::int32_t champion_id) {
  // The template is checked against its argument when this runs, not at build time; a malformed
  // one throws `fmt::format_error`.
  return fmt::format(fmt::runtime(kChampionPathTemplate), champion_id);
}

std::string serialize_skin_paths(const SkinPathMap& map) { return json::to_text(map); }

Result<SkinPathMap, json::ReadError> deserialize_skin_paths(std::string_view text) {
  auto value = parse_cache_text(text, is_entry_object);
  if (!value) return std::move(value.error());
  return json::read<SkinPathMap>(*value);
}

boost::asio::awaitable<std::optional<SkinPathMap>> read_skins_file(const DiskCache& disk, std::string version,
                                                                   std::int32_t champion_id) {
  auto path = disk.skins_file_path(version, champion_id);
  if (!path) co_return std::nullopt;
  auto map = co_await disk.read_json_file<SkinPathMap>(std::move(*path), &deserialize_skin_paths);
  co_return map;
}

boost::asio::awaitable<IoResult> write_skins_file(const DiskCache& disk, std::string version,
                                                  std::int32_t champion_id, const SkinPathMap& map) {
  // Not a coroutine: the text is made before the caller's map can go away.
  auto path = disk.skins_file_path(version, champion_id);
  // Without a path nothing is serialized, and `write_file` receives the missing path to answer for
  // it.
  std::string text = path ? serialize_skin_paths(map) : std::string();
  return disk.write_file(std::move(path), std::move(text));
}

boost::asio::awaitable<Result<SharedSkinPaths, AssetError>> load_skin_paths(const AssetCache& cache,
                                                                            const lcu::LcuClient& client,
                                                                            std::string version,
                                                                            std::int32_t champion_id) {
  if (auto remembered = remembered_skin_paths(cache, champion_id)) co_return remembered;

  std::optional<SkinPathMap> map = co_await read_skins_file(cache.disk(), version, champion_id);
  // A skins file holding an empty object still yields a map, so a champion without skins is not
  // requested again.
  if (!map) {
    auto answer = co_await client.get(champion_data_path(champion_id));
    if (!answer) co_return AssetError::lcu(std::move(answer.error()));
    // The outer result is the request's failure, the inner one an absent document.
    if (!*answer) {
      map.emplace();  // no such champion: remembered as having no skins
    } else {
      auto champion = json::read<RawChampion>(**answer);
      if (!champion) co_return AssetError::data(std::move(champion.error().description));
      map = build_skin_paths(std::move(*champion));
    }
    // A failure here returns before the state is touched, so the next call starts again from disk.
    auto written = co_await write_skins_file(cache.disk(), version, champion_id, *map);
    if (!written) co_return AssetError::cache(std::move(written.error()));
  }

  auto shared = std::make_shared<const SkinPathMap>(std::move(*map));
  // No lock is held across the waits above, so two loads of one champion can both get here. The
  // later map replaces the earlier, whose holders keep theirs through the shared pointer.
  cache.state().write([&](AssetState& state) { state.skins.insert_or_assign(champion_id, shared); });
  co_return shared;
}

}  // namespace tarn::assets
