// Opening the asset cache, following the League client: the game-data fetch,
// one attach, its publication, and letting go of the client.
#include "assets/asset_cache.hpp"

#include <exception>
#include <mutex>
#include <utility>

#include <boost/asio/experimental/awaitable_operators.hpp>

#include "assets/build.hpp"
#include "common/log.hpp"

namespace tarn::assets {
namespace {

namespace asio = boost::asio;
using namespace asio::experimental::awaitable_operators;

auto logger() { return log::get("tarn_assets"); }

// The failure that ends a joined fetch: the first one to happen. The fetches
// abandoned because of it fail too (as cancelled requests) and are ignored.
class FirstFailure {
 public:
  // Later errors are dropped. The lock covers fetches that finish on different threads.
  void offer(lcu::LcuError error) {
    std::lock_guard lock(mutex_);
    if (!error_) error_ = std::move(error);
  }
  // Meant to be called once, after the join: the move leaves the optional engaged, so a second
  // call would return a moved-from error.
  std::optional<lcu::LcuError> take() {
    std::lock_guard lock(mutex_);
    return std::move(error_);
  }

 private:
  std::mutex mutex_;
  std::optional<lcu::LcuError> error_;
};

// Thrown to make the join abandon the other fetches.
struct FetchFailed : std::exception {
  const char* what() const noexcept override { return "game-data fetch failed"; }
};

// The client and the failure slot are taken by value, so the coroutine frame owns them while it is
// suspended. The path is only a view until the body runs, so its characters must live until then.
template <class T>
asio::awaitable<T> fetch_or_empty(lcu::LcuClient client, std::string_view path,
                                  std::shared_ptr<FirstFailure> failure) {
  auto answer = co_await client.get_json<T>(std::string(path));
  if (!answer) {
    // The offer has to come before the throw: the throw makes the join cancel the other fetches,
    // and their errors must find the slot already taken.
    failure->offer(std::move(answer.error()));
    throw FetchFailed();
  }
  // A successful answer without a value is not a failure; it counts as an empty document.
  if (!*answer) co_return T{};
  co_return std::move(**answer);
}

}  // namespace

// Both members are shared pointers, so copies of an AssetCache work on the same disk cache and
// state. That is why attach_assets can take its cache by value and still publish to all holders.
AssetCache::AssetCache(DiskCache disk)
    : disk_(std::make_shared<const DiskCache>(std::move(disk))), state_(std::make_shared<Guarded<AssetState>>()) {}

asio::awaitable<AssetCache> open_asset_cache(std::filesystem::path root, BlockingExecutor blocking) {
  AssetCache cache(DiskCache(std::move(root), blocking));
  const auto found = co_await cache.disk().find_newest_data_file();
  // Finding no data file, or failing to read it, is no error here: the cache is returned without a
  // catalog and attach_assets fills it later.
  if (!found) co_return cache;
  auto data = co_await cache.disk().read_data_file(found->version, found->locale);
  if (!data) co_return cache;
  logger()->info("serving cached assets for {} until the League client connects", found->version);
  auto catalog = std::make_shared<const Catalog>(std::move(data->catalog));
  // Serialized before the catalog pointer is moved into the state, and outside the write, which
  // then only swaps pointers.
  auto catalog_json = std::make_shared<const std::string>(serialize_catalog(*catalog));
  auto index = std::make_shared<const Index>(std::move(data->index));
  cache.state().write([&](AssetState& state) {
    state.version = found->version;
    state.catalog = std::move(catalog);
    state.catalog_json = std::move(catalog_json);
    state.index = std::move(index);
  });
  co_return cache;
}

// Hands out a shared pointer, so a caller's catalog stays alive and unchanged when an attach
// publishes a new one.
std::shared_ptr<const Catalog> current_catalog(const AssetCache& cache) {
  return cache.state().read([](const AssetState& state) { return state.catalog; });
}

// One write publishes text and catalog together, but a caller that fetches them in two calls may
// get two versions if an attach falls in between.
std::shared_ptr<const std::string> current_catalog_json(const AssetCache& cache) {
  return cache.state().read([](const AssetState& state) { return state.catalog_json; });
}

asio::awaitable<lcu::LcuResult<GameData>> fetch_game_data(lcu::LcuClient client) {
  auto failure = std::make_shared<FirstFailure>();
  auto champions = fetch_or_empty<std::vector<RawChampionSummary>>(client, kChampionSummaryPath, failure);
  auto spells = fetch_or_empty<std::vector<RawSpell>>(client, kSummonerSpellsPath, failure);
  auto perks = fetch_or_empty<std::vector<RawPerk>>(client, kPerksPath, failure);
  auto styles = fetch_or_empty<RawPerkStyles>(client, kPerkStylesPath, failure);
  // Nothing has been requested yet: an awaitable starts when it is awaited. Joined by &&, the four
  // run concurrently, and the first exception cancels the rest.
  auto together = std::move(champions) && std::move(spells) && std::move(perks) && std::move(styles);
  try {
    // The results come in the order of the operands above, so the two orders must change together.
    auto [champion_list, spell_list, perk_list, style_document] = co_await std::move(together);
    co_return GameData{std::move(champion_list), std::move(spell_list), std::move(perk_list),
                       std::move(style_document.styles)};
  } catch (...) {
    // Only a failed fetch ends the join early; anything else is a fault of this process.
    auto error = failure->take();
    if (!error) throw;
    co_return std::move(*error);
  }
}

asio::awaitable<AssetResult> attach_assets(AssetCache cache, lcu::LcuClient client, std::string version,
                                           std::optional<std::string> locale) {
  // The disk comes first: when it holds this version and locale, the client is not asked for game
  // data at all.
  std::optional<Data> data = co_await cache.disk().read_data_file(version, locale);
  if (!data) {
    // Passes a copy, because the client itself is still needed for the state below.
    auto game_data = co_await fetch_game_data(client);
    if (!game_data) co_return AssetError::lcu(std::move(game_data.error()));
    auto [catalog, index] = build_catalog(version, locale, std::move(game_data->champions),
                                          std::move(game_data->spells), std::move(game_data->perks),
                                          std::move(game_data->styles));
    data = Data{std::move(catalog), std::move(index)};
    auto written = co_await cache.disk().write_data_file(version, locale, *data);
    // A failed write ends the attach before anything is published, so the state keeps its former
    // version, catalog and client.
    if (!written) co_return AssetError::cache(std::move(written.error()));
    logger()->info("built asset catalog for {}: {} champions, {} spells, {} runes", version,
                   data->catalog.champions.size(), data->catalog.spells.size(), data->catalog.perks.size());
  }

  auto catalog = std::make_shared<const Catalog>(std::move(data->catalog));
  auto catalog_json = std::make_shared<const std::string>(serialize_catalog(*catalog));
  auto index = std::make_shared<const Index>(std::move(data->index));
  // All fields change in one write, so readers never see the new version with the old catalog. The
  // write returns the version it replaced, for the pruning below.
  const std::optional<std::string> previous = cache.state().write([&](AssetState& state) {
    auto before = std::exchange(state.version, version);
    // Skins survive a reconnect to the same version. A first attach, with no version before it,
    // also counts as a change.
    if (before != version) state.skins.clear();
    state.client = std::move(client);
    state.catalog = std::move(catalog);
    state.catalog_json = std::move(catalog_json);
    state.index = std::move(index);
    return before;
  });

  // The replaced version is kept beside the new one: going from 14.11 to 14.12 keeps both. On a
  // reconnect to the same version the list just names it twice.
  std::vector<std::string> keep{version};
  if (previous) keep.push_back(*previous);
  co_await cache.disk().prune_versions(std::move(keep));
  co_return AssetResult{};
}

// Only the client goes; catalog, its text, index and skins stay, so assets can still be served
// while the client is away.
void detach_client(const AssetCache& cache) {
  cache.state().write([](AssetState& state) { state.client.reset(); });
}

}  // namespace tarn::assets
