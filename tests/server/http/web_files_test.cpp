/*
 * Table tests for the steps from a request target to a web file answer: choosing the route,
 * cutting the target down to a relative path, joining that to the root, and picking the content
 * type and cache header. Each function is tested alone, but the tables fit together:
 * relative_web_path leaves some odd paths as they are, and resolve_web_path is what refuses them.
 */
#include "server/http/web_files.hpp"

#include <gtest/gtest.h>

#include "server/http/routes.hpp"

namespace tarn::server {
namespace {

TEST(ResolveWebPath, JoinsSafePathsAndRefusesEveryTrick) {
  using namespace std::string_view_literals;
  const std::filesystem::path root = "/srv/web";
  struct Case {
    std::string_view rel;
    // nullopt means the path is refused, not that the file is absent.
    std::optional<std::filesystem::path> file;
  };
  // Percent escapes are refused rather than decoded. The rows with a NUL need the sv suffix:
  // without it "x.js\0.png" would end at the NUL and be tested as the valid name "x.js".
  const Case cases[] = {
      {"index.html", root / "index.html"},
      {"assets/app-0123.js", root / "assets/app-0123.js"},
      {"a/b/c.css", root / "a/b/c.css"},
      {"..x/y.js", root / "..x/y.js"},  // dots inside a name are a name
      {"", std::nullopt},
      {"/x.js", std::nullopt},
      {"x/", std::nullopt},
      {"a//b.js", std::nullopt},
      {".", std::nullopt},
      {"./x.js", std::nullopt},
      {"..", std::nullopt},
      {"a/../index.html", std::nullopt},
      {"../etc/passwd", std::nullopt},
      {"%2e%2e/x", std::nullopt},
      {"a%20b.js", std::nullopt},
      {"C:/x", std::nullopt},
      {"a:b", std::nullopt},
      {"a\\b.js", std::nullopt},
      {"..\\x", std::nullopt},
      // Control bytes: a NUL would cut the name short for the operating system.
      {"..\0"sv, std::nullopt},
      {"..\0/x.js"sv, std::nullopt},
      {"a\0.js/b"sv, std::nullopt},
      {"x.js\0.png"sv, std::nullopt},
      {"a\nb.js", std::nullopt},
      {"a/\tb.js", std::nullopt},
      {"a\x1f.js", std::nullopt},
      {"a\x7f.js", std::nullopt},
      {"caf\xc3\xa9.js", root / "caf\xc3\xa9.js"},  // bytes above ASCII are not control bytes
  };
  for (const Case& c : cases) EXPECT_EQ(resolve_web_path(root, c.rel), c.file) << c.rel;
}

TEST(ContentTypeFor, TheExactExtensionDecides) {
  // Only the last extension counts, so "archive.tar.gz" is looked up as gz, and case matters. A
  // name that is nothing but ".js" has no extension. Whatever is not recognised falls back to
  // application/octet-stream.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"app.js", "text/javascript; charset=utf-8"},
      {"a/b.css", "text/css; charset=utf-8"},
      {"i.svg", "image/svg+xml"},
      {"i.png", "image/png"},
      {"favicon.ico", "image/x-icon"},
      {"index.html", "text/html; charset=utf-8"},
      {"m.wasm", "application/wasm"},
      {"d.json", "application/json"},
      {"site.webmanifest", "application/manifest+json"},
      {"app.JS", "application/octet-stream"},
      {".js", "application/octet-stream"},
      {"README", "application/octet-stream"},
      {"archive.tar.gz", "application/octet-stream"},
      {"index.htm", "application/octet-stream"},
  };
  for (const auto& [file, type] : cases) EXPECT_EQ(content_type_for(file), type) << file;
}

TEST(CacheControlFor, OnlyALongHexPieceIsImmutable) {
  // 31536000 seconds is 365 days.
  constexpr std::string_view kYear = "public, max-age=31536000, immutable";
  // The file name is split at "-", "." and "_", and one piece must be at least sixteen hex digits
  // in either case. "app-0123456789abcdef.js" has a piece of exactly sixteen. The "~" row has
  // eight digits on each side, which would add up to sixteen if the character were skipped.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"app-0123456789abcdef.js", kYear},
      {"assets/index.0123456789ABCDEF.css", kYear},
      {"chunk_0123456789abcdef0123.js", kYear},
      {"0123456789abcdef", kYear},
      {"index.html", "no-cache"},
      {"app-0123456789abcde.js", "no-cache"},       // fifteen digits
      {"app-0123456789abcdeg.js", "no-cache"},      // a g among them
      {"0123456789abcdef/app.js", "no-cache"},      // only the file name counts
      {"app-01234567~89abcdef.js", "no-cache"},     // "~" splits nothing
  };
  for (const auto& [rel, value] : cases) EXPECT_EQ(cache_control_for(rel), value) << rel;
}

TEST(RelativeWebPath, QueryAndLeadingSlashesGo) {
  // "/?x=1" loses its query and its slash and becomes the index page, but "//" gives an empty path
  // instead. That empty path, the trailing slash of "dir/" and the escapes in "%2e%2e/x" are all
  // forms that resolve_web_path refuses.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"/", "index.html"},         {"", "index.html"},         {"/?x=1", "index.html"},
      {"/index.html", "index.html"}, {"//index.html", "index.html"}, {"/a/b.js?v=2", "a/b.js"},
      {"//", ""},                  {"/dir/", "dir/"},          {"/%2e%2e/x", "%2e%2e/x"},
  };
  for (const auto& [target, rel] : cases) EXPECT_EQ(relative_web_path(target), rel) << target;
}

TEST(ConfigureRoutes, NamedRoutesTakeGetOnly) {
  using Kind = Route::Kind;
  struct Case {
    std::string_view method;
    std::string_view target;
    Kind kind;
    // Empty by default, so rows for other kinds also check that no version or tail is left in the
    // route.
    std::string_view version = {};
    std::string_view tail = {};
  };
  // An asset needs a version that is not empty and a slash after it: "/assets/14.1.1/" matches
  // with an empty tail, while "/assets/14.1.1" and "/assets//x" fall through to the web files.
  // Other methods fall through as well, HEAD included.
  const Case cases[] = {
      {"GET", "/ws", Kind::DeviceSocket},
      {"GET", "/ws?x=1", Kind::DeviceSocket},
      {"GET", "/pair", Kind::PairingSocket},
      {"GET", "/assets/catalog", Kind::Catalog},
      {"GET", "/assets/14.1.1/champion/266/icon", Kind::Asset, "14.1.1", "champion/266/icon"},
      {"GET", "/assets/14.1.1/", Kind::Asset, "14.1.1", ""},
      {"GET", "/assets/14.1.1", Kind::WebFiles},
      {"GET", "/assets//x", Kind::WebFiles},
      {"GET", "/ws/", Kind::WebFiles},
      {"HEAD", "/ws", Kind::WebFiles},
      {"POST", "/ws", Kind::WebFiles},
      {"POST", "/assets/catalog", Kind::WebFiles},
      {"HEAD", "/assets/14.1.1/champion/266/icon", Kind::WebFiles},
  };
  for (const Case& c : cases) {
    const Route route = configure_routes(c.method, c.target);
    EXPECT_EQ(route.kind, c.kind) << c.method << " " << c.target;
    EXPECT_EQ(route.version, c.version) << c.target;
    EXPECT_EQ(route.tail, c.tail) << c.target;
  }
}

}  // namespace
}  // namespace tarn::server
