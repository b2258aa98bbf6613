// DiskCache: the asset cache directory "<data dir>/assets", one directory per
// game version holding the catalog file of each locale, the skin-path files
// of single champions and the image files:
//   <version>/data-<locale or "default">.json
//   <version>/skins/<champion id>.json
//   <version>/img/<asset ref with '/' as '_'>
// Every version and locale must be a safe segment before it becomes part of a
// path. Files are replaced whole through a ".partial" sibling and a rename.
// Copies share the root and the per-file locks.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "assets/asset_ref.hpp"
#include "assets/catalog.hpp"
#include "assets/error.hpp"
#include "common/runtime.hpp"

namespace tarn::assets {

// 1 to 64 bytes of ASCII letters, digits, '.', '_' and '-', without "..".
bool is_safe_segment(std::string_view text);

// Where a catalog file was found: its version directory and locale.
struct CatalogLocation {
  std::string version;
  std::optional<std::string> locale;  // none for "default"
  friend bool operator==(const CatalogLocation&, const CatalogLocation&) = default;
};

class FileLocks;

namespace detail {

// Runs a blocking task on the pool; a task that ends by throwing instead of
// returning gives `fallback`.
template <class Function, class Value = std::invoke_result_t<Function>>
boost::asio::awaitable<Value> run_blocking_or(BlockingExecutor pool, Function task, Value fallback) {
  try {
    auto value = co_await run_blocking(pool, std::move(task));
    co_return value;
  } catch (...) {
    co_return fallback;
  }
}

}  // namespace detail

class DiskCache {
 public:
  // Touches nothing: directories are made by the first write below them.
  DiskCache(std::filesystem::path root, BlockingExecutor blocking);

  const std::filesystem::path& root() const { return root_; }

  // None when the version or locale is not a safe segment.
  std::optional<std::filesystem::path> data_file_path(std::string_view version,
                                                      const std::optional<std::string>& locale) const;
  std::optional<std::filesystem::path> skins_file_path(std::string_view version, std::int32_t champion_id) const;
  std::optional<std::filesystem::path> image_file_path(std::string_view version, const AssetRef& asset) const;

  // Replaces the file whole: parent directories, then the bytes into the
  // name with ".partial" as its extension, flushed to disk, then a rename
  // over the target. Writes of one path wait for each other. On failure the
  // old content stays and the temporary file is removed. Blocking.
  IoResult write_atomic(const std::filesystem::path& path, std::string_view bytes) const;

  // The catalog file of a version and locale; none when the names are unsafe
  // or the file is missing, unreadable or corrupt (logged).
  boost::asio::awaitable<std::optional<Data>> read_data_file(std::string version,
                                                             std::optional<std::string> locale) const;
  boost::asio::awaitable<IoResult> write_data_file(std::string version, std::optional<std::string> locale,
                                                   const Data& data) const;

  // An image's bytes exactly as the League client sent them.
  boost::asio::awaitable<std::optional<std::string>> read_image_file(std::string version, AssetRef asset) const;
  boost::asio::awaitable<IoResult> write_image_file(std::string version, AssetRef asset, std::string bytes) const;

  // Reads a cache file and decodes it; a file that does not decode is logged
  // "ignoring corrupt cache file {}: {}" and read as missing.
  template <class T>
  using Decoder = Result<T, json::ReadError> (*)(std::string_view);
  template <class T>
  boost::asio::awaitable<std::optional<T>> read_json_file(std::filesystem::path path, Decoder<T> decode) const;

  // Bytes written whole by write_atomic to a path from one of the path
  // functions above; none (an unsafe name) fails as invalid_version_or_locale.
  boost::asio::awaitable<IoResult> write_file(std::optional<std::filesystem::path> path, std::string bytes) const;

  // The catalog file with the newest modification time over all version
  // directories; the first one listed wins a tie. Never fails.
  boost::asio::awaitable<std::optional<CatalogLocation>> find_newest_data_file() const;

  // Removes every version directory not named in `keep`. Files and entries
  // that are not safe segments are never touched. Never fails.
  boost::asio::awaitable<void> prune_versions(std::vector<std::string> keep) const;

 private:
  // The whole file, or none when it cannot be read. Blocking.
  static std::optional<std::string> read_whole_file(const std::filesystem::path& path);
  static void log_corrupt_file(const std::filesystem::path& path, const json::ReadError& error);

  std::filesystem::path root_;
  BlockingExecutor blocking_;
  std::shared_ptr<FileLocks> locks_;
};

template <class T>
boost::asio::awaitable<std::optional<T>> DiskCache::read_json_file(std::filesystem::path path,
                                                                   Decoder<T> decode) const {
  auto task = [path = std::move(path), decode]() -> std::optional<T> {
    auto bytes = read_whole_file(path);
    if (!bytes) return std::nullopt;
    auto record = decode(*bytes);
    if (!record) {
      log_corrupt_file(path, record.error());
      return std::nullopt;
    }
    return std::move(*record);
  };
  std::optional<T> missing;
  auto record = co_await detail::run_blocking_or(blocking_, std::move(task), std::move(missing));
  co_return record;
}

}  // namespace tarn::assets
