// The device server's HTTP application, one per worker: the route table and
// the handlers of every plain HTTP route. The answers are plain values; the
// connection code turns them into HTTP messages and adds the two headers
// every response carries. The two WebSocket routes are only recognised here;
// the connection code upgrades them.
#pragma once

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "common/runtime.hpp"
#include "server/http/web_file_cache.hpp"
#include "server/tarn.hpp"

namespace tarn::server {

// An open file too large to keep in memory, which the connection sends in
// pieces as the client takes them.
struct FileSource {
  std::ifstream in;
  std::uint64_t size = 0;
};

// One answer before it becomes an HTTP message.
struct HttpAnswer {
  unsigned status = 200;
  std::vector<std::pair<std::string_view, std::string_view>> headers;
  std::shared_ptr<const std::string> body;  // none: empty, or `file`
  std::shared_ptr<FileSource> file;

  static HttpAnswer empty(unsigned status) { return {status, {}, nullptr, nullptr}; }
};

// The route a request takes. Named routes take GET only; any other method on
// their paths goes to the web files like an unknown path.
struct Route {
  enum class Kind { DeviceSocket, PairingSocket, Catalog, Asset, WebFiles };
  Kind kind = Kind::WebFiles;
  std::string version;  // Asset only
  std::string tail;     // Asset only, slashes included
};

// "/ws", "/pair", "/assets/catalog", "/assets/{version}/{tail...}", then the
// web files; the query is ignored.
Route configure_routes(std::string_view method, std::string_view target);

class App {
 public:
  // `blocking` runs the file reads of this worker; `files` is shared by every worker.
  App(std::shared_ptr<Tarn> tarn, BlockingExecutor blocking, std::shared_ptr<WebFileCache> files)
      : tarn_(std::move(tarn)), blocking_(blocking), files_(std::move(files)) {}

  const std::shared_ptr<Tarn>& tarn() const { return tarn_; }

  // The answer to every route but the two WebSocket ones.
  boost::asio::awaitable<HttpAnswer> answer(std::string method, std::string target) const;

 private:
  std::shared_ptr<Tarn> tarn_;
  BlockingExecutor blocking_;
  std::shared_ptr<WebFileCache> files_;
};

App build_app(std::shared_ptr<Tarn> tarn, BlockingExecutor blocking, std::shared_ptr<WebFileCache> files);

// The web application's files: 405 for methods other than GET and HEAD (HEAD
// is answered like GET; the connection leaves out the body). A file in the
// cache is answered at once; another is read on `blocking` and kept when it
// fits, or opened there and sent in pieces when it is too large to keep.
boost::asio::awaitable<HttpAnswer> serve_web_ui(const Tarn& tarn, BlockingExecutor blocking, WebFileCache& files,
                                                std::string_view method, std::string_view target);

// The current catalog as the JSON written when it was published, or 503 until
// there is one.
HttpAnswer get_catalog(const Tarn& tarn);

// A League image by version and asset path: 200, 404, or 502 when the image
// cache fails (logged).
boost::asio::awaitable<HttpAnswer> get_asset(const Tarn& tarn, std::string version, std::string tail);

inline constexpr std::string_view kNoCatalogText = "no asset catalog yet; waiting for the League client";

}  // namespace tarn::server
