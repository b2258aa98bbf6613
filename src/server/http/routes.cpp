/*
 * Decides which handler a request goes to and builds its answer as plain data. App::answer sends
 * method and target through configure_routes, then takes the catalog or an image from the shared
 * Tarn, or falls back to the web files, where unmatched paths end up too. A web file passes path
 * resolution, a stat and the shared cache; only a miss costs a read or an open on the blocking
 * pool.
 */
#include "server/http/routes.hpp"

#include <fstream>
#include <optional>

#include "assets/asset_ref.hpp"
#include "assets/catalog.hpp"
#include "common/log.hpp"
#include "server/http/file_stat.hpp"
#include "server/http/web_files.hpp"

namespace tarn::server {
namespace {

namespace asio = boost::asio;

constexpr std::string_view kAssetPrefix = "/assets/";

std::shared_ptr<const std::string> shared_text(std::string_view text) {
  return std::make_shared<const std::string>(text);
}

// The file's `size` bytes, or none when they cannot be read (gone, shorter
// than its size said, no permission). Blocking.
std::optional<std::string> read_file(const std::filesystem::path& path, std::uint64_t size) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  std::string bytes(size, '\0');
  // A file shorter than `size` fails here; one that has grown since is cut at `size`, and a size
  // of 0 gives an empty string, not none.
  if (!file.read(bytes.data(), static_cast<std::streamsize>(size))) return std::nullopt;
  return bytes;
}

// The file opened for sending in pieces, or none. Blocking.
std::shared_ptr<FileSource> open_file(const std::filesystem::path& path, std::uint64_t size) {
  auto source = std::make_shared<FileSource>();
  source->in.open(path, std::ios::binary);
  if (!source->in) return nullptr;
  // The caller's figure, not measured again on the opened file.
  source->size = size;
  return source;
}

}  // namespace

Route configure_routes(std::string_view method, std::string_view target) {
  if (method != "GET") return {};
  // Without a '?' find gives npos and substr keeps the whole target; "/ws?x=1" becomes "/ws".
  const std::string_view path = target.substr(0, target.find('?'));
  if (path == "/ws") return {Route::Kind::DeviceSocket, {}, {}};
  if (path == "/pair") return {Route::Kind::PairingSocket, {}, {}};
  if (path == "/assets/catalog") return {Route::Kind::Catalog, {}, {}};
  if (path.starts_with(kAssetPrefix)) {
    const std::string_view rest = path.substr(kAssetPrefix.size());
    const auto slash = rest.find('/');
    // An empty version is refused. "/assets/1.2/a/b.png" gives version "1.2" and tail "a/b.png",
    // while "/assets/1.2/" gives an empty tail that is left to parse_asset_ref.
    if (slash != std::string_view::npos && slash > 0) {
      return {Route::Kind::Asset, std::string(rest.substr(0, slash)), std::string(rest.substr(slash + 1))};
    }
  }
  return {};
}

App build_app(std::shared_ptr<Tarn> tarn, BlockingExecutor blocking, std::shared_ptr<WebFileCache> files) {
  return App(std::move(tarn), blocking, std::move(files));
}

asio::awaitable<HttpAnswer> App::answer(std::string method, std::string target) const {
  Route route = configure_routes(method, target);
  switch (route.kind) {
    case Route::Kind::Catalog:
      co_return get_catalog(*tarn_);
    case Route::Kind::Asset:
      co_return co_await get_asset(*tarn_, std::move(route.version), std::move(route.tail));
    case Route::Kind::DeviceSocket:
    case Route::Kind::PairingSocket:
      // Upgraded by the connection before it gets here; a plain answer is
      // the safe fallback.
      co_return HttpAnswer::empty(400);
    case Route::Kind::WebFiles:
      break;
  }
  // serve_web_ui takes views of `method` and `target`. Both are held by value in this coroutine's
  // frame, which lives until the awaited call is done.
  co_return co_await serve_web_ui(*tarn_, blocking_, *files_, method, target);
}

asio::awaitable<HttpAnswer> serve_web_ui(const Tarn& tarn, BlockingExecutor blocking, WebFileCache& files,
                                         std::string_view method, std::string_view target) {
  if (method != "GET" && method != "HEAD") co_return HttpAnswer::empty(405);
  std::string rel = relative_web_path(target);
  if (!tarn.web_dir) {
    // Without a web directory the built-in page is the only file there is.
    if (rel != "index.html") co_return HttpAnswer::empty(404);
    co_return HttpAnswer{200, {{"Content-Type", kHtmlType}}, shared_text(builtin_page()), nullptr};
  }
  auto file = resolve_web_path(*tarn.web_dir, rel);
  if (!file) co_return HttpAnswer::empty(404);
  const std::optional<FileStat> stat = stat_regular_file(*file);
  if (!stat) co_return HttpAnswer::empty(404);
  // The header list holds string views, so the text behind them must outlive the answer. A null
  // body from find means a cache miss.
  HttpAnswer answer{200,
                    {{"Content-Type", content_type_for(*file)}, {"Cache-Control", cache_control_for(rel)}},
                    files.find(*file, *stat),
                    nullptr};
  if (answer.body) co_return answer;

  // A file of exactly the limit is still read whole and handed to the cache.
  if (stat->size > files.max_file_bytes()) {
    // The lambda owns copies of path and size, so the pool thread uses nothing from this
    // coroutine's frame.
    auto open = [path = *file, size = stat->size] { return open_file(path, size); };
    answer.file = co_await run_blocking(blocking, std::move(open));
    if (!answer.file) co_return HttpAnswer::empty(404);
    co_return answer;
  }
  auto read = [path = *file, size = stat->size] { return read_file(path, size); };
  std::optional<std::string> bytes = co_await run_blocking(blocking, std::move(read));
  // The file can vanish or shrink between the stat and the read, which then counts as not found.
  if (!bytes) co_return HttpAnswer::empty(404);
  answer.body = files.keep(*file, *stat, std::move(*bytes));
  co_return answer;
}

HttpAnswer get_catalog(const Tarn& tarn) {
  auto catalog = assets::current_catalog_json(tarn.assets);
  if (!catalog) return HttpAnswer{503, {}, shared_text(kNoCatalogText), nullptr};
  // The body shares the catalog's string instead of copying the JSON. "no-cache" lets clients
  // store it but makes them revalidate before each reuse.
  return HttpAnswer{200, {{"Cache-Control", "no-cache"}, {"Content-Type", "application/json"}}, std::move(catalog),
                    nullptr};
}

asio::awaitable<HttpAnswer> get_asset(const Tarn& tarn, std::string version, std::string tail) {
  auto asset = assets::parse_asset_ref(tail);
  // A tail that does not parse ends here, before the image cache is asked.
  if (!asset) co_return HttpAnswer::empty(404);
  auto image = co_await tarn.assets.image(version, *asset);
  if (!image) {
    log::get("tarn_server::routes")->warn("asset {}/{}: {}", version, tail, image.error().to_string());
    co_return HttpAnswer::empty(502);
  }
  // Two layers: the outer result failing means the lookup broke (502), an empty inner value means
  // there is no such image (404).
  if (!*image) co_return HttpAnswer::empty(404);
  co_return HttpAnswer{200, {{"Content-Type", (*image)->content_type}, {"Cache-Control", kImmutableCaching}},
                       std::move((*image)->bytes), nullptr};
}

}  // namespace tarn::server
