// The asset disk cache: path rules, whole-file writes, tolerant reads, the
// start-up search and pruning. File system calls run on the blocking pool.
#include "assets/cache.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>

#include <fmt/format.h>

#include "assets/durable_file.hpp"
#include "assets/file_locks.hpp"
#include "common/log.hpp"
#include "common/text.hpp"

namespace tarn::assets {
namespace fs = std::filesystem;
namespace {

// Counted in bytes and inclusive: a segment of 64 passes, one of 65 does not.
constexpr std::size_t kMaxSegmentLength = 64;
// Prefix and suffix must agree with the format string in data_file_path, or the start-up search
// overlooks the files this cache writes.
constexpr std::string_view kDataPrefix = "data-";
constexpr std::string_view kDataSuffix = ".json";
// File name part for a catalog without a locale. A locale spelled exactly "default" maps to the
// same file and is read back as no locale.
constexpr std::string_view kDefaultLocale = "default";

log::Logger logger() { return log::get("tarn_assets::cache"); }

// ASCII ranges are spelled out so the answer does not depend on the C locale; separators, colons,
// spaces and every non-ASCII byte are refused.
bool is_segment_character(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
         c == '-';
}

// A directory entry's name as UTF-8 bytes; none when the platform cannot
// give it as UTF-8.
std::optional<std::string> entry_name(const fs::path& path) {
  // The conversion can throw for a name that has no UTF-8 form; returning none lets the directory
  // walks skip that one entry and go on.
  try {
    const std::u8string name = path.filename().u8string();
    return std::string(name.begin(), name.end());
  } catch (...) {
    return std::nullopt;
  }
}

// The locale a catalog file's name stands for; none when it is not one.
std::optional<std::optional<std::string>> catalog_file_locale(std::string_view name) {
  // The length test keeps the subtraction below from wrapping. "data-en_US.json" has 15
  // characters, 5 of prefix and 5 of suffix, which leaves "en_US".
  if (name.size() < kDataPrefix.size() + kDataSuffix.size() || !name.starts_with(kDataPrefix) ||
      !name.ends_with(kDataSuffix)) {
    return std::nullopt;
  }
  std::string locale(name.substr(kDataPrefix.size(), name.size() - kDataPrefix.size() - kDataSuffix.size()));
  // Two levels of optional: the outer one is set, since this is a catalog file, and the inner one
  // is empty, since it has no locale. A plain nullopt would say it is no catalog file at all.
  if (locale == kDefaultLocale) return std::optional<std::string>{};
  return std::optional<std::string>{std::move(locale)};
}

// The best catalog file so far, with the write time that later files have to beat.
struct Candidate {
  CatalogLocation location;
  fs::file_time_type time;
};

// The newest catalog file in one version directory, compared with `best`.
void search_version_directory(const fs::path& directory, const std::string& version,
                              std::optional<Candidate>& best) {
  std::error_code ec;
  fs::directory_iterator files(directory, ec);
  if (ec) return;  // plain files and unreadable directories
  // The error_code form of increment does not throw; on a failure the iterator becomes the end, so
  // the search keeps what it found up to then.
  for (; files != fs::directory_iterator(); files.increment(ec)) {
    const auto name = entry_name(files->path());
    if (!name) continue;
    auto locale = catalog_file_locale(from_utf8_lossy(*name));
    if (!locale) continue;
    std::error_code time_error;
    const auto time = files->last_write_time(time_error);
    // A file that vanishes between listing and this query is skipped; the separate error code
    // leaves the walk's own untouched.
    if (time_error) continue;
    // Strictly newer only: among equal times the first listed stays.
    if (!best || time > best->time) best = Candidate{{version, std::move(*locale)}, time};
  }
}

// One best candidate is carried through every version directory, so the winner is the most
// recently written file overall, not the one with the highest version number.
std::optional<CatalogLocation> find_newest(const fs::path& root) {
  std::optional<Candidate> best;
  std::error_code ec;
  fs::directory_iterator versions(root, ec);
  if (ec) return std::nullopt;
  for (; versions != fs::directory_iterator(); versions.increment(ec)) {
    const auto name = entry_name(versions->path());
    // Names that data_file_path would refuse are passed over, since a catalog found there could
    // not be opened by version afterwards.
    if (!name || !is_safe_segment(*name)) continue;
    search_version_directory(versions->path(), *name, best);
  }
  if (!best) return std::nullopt;
  return std::move(best->location);
}

// Directories are gathered first and removed afterwards, so the listing is not changed while it is
// being walked. A failed removal is logged and the remaining ones still go ahead.
void prune(const fs::path& root, const std::vector<std::string>& keep) {
  std::error_code ec;
  fs::directory_iterator entries(root, ec);
  if (ec) return;
  std::vector<std::pair<std::string, fs::path>> doomed;
  for (; entries != fs::directory_iterator(); entries.increment(ec)) {
    const auto name = entry_name(entries->path());
    if (!name) continue;
    const std::string text = from_utf8_lossy(*name);
    // A name that could not be a version segment is left alone, because this cache does not create
    // such directories; names in keep are compared exactly.
    if (!is_safe_segment(text) || std::ranges::find(keep, text) != keep.end()) continue;
    // Only real directories: a file or a link named like a version stays.
    std::error_code status_error;
    // is_directory follows links, so a link to a directory passes it and needs the second test. If
    // the status cannot be read, is_directory returns false and the entry stays.
    if (!entries->is_directory(status_error) || entries->is_symlink(status_error)) continue;
    doomed.emplace_back(text, entries->path());
  }
  for (const auto& [name, path] : doomed) {
    std::error_code remove_error;
    fs::remove_all(path, remove_error);
    if (remove_error) {
      logger()->warn("pruning cached assets for {}: {}", name, remove_error.message());
    } else {
      logger()->info("pruned cached assets for {}", name);
    }
  }
}

}  // namespace

// Every version and locale passes this before it is joined to the root. "14.1.1" and "en_US" pass;
// an empty text, "a/b" and "1..2" do not.
bool is_safe_segment(std::string_view text) {
  return !text.empty() && text.size() <= kMaxSegmentLength && text.find("..") == std::string_view::npos &&
         std::ranges::all_of(text, is_segment_character);
}

// The locks sit behind a shared pointer, so copies of the cache exclude one another when they
// write the same path.
DiskCache::DiskCache(fs::path root, BlockingExecutor blocking)
    : root_(std::move(root)), blocking_(std::move(blocking)), locks_(std::make_shared<FileLocks>()) {}

// The version directory and the locale name are both checked, and either failing gives no path.
// For "14.1.1" and "en_US" the result is 14.1.1/data-en_US.json under the root.
std::optional<fs::path> DiskCache::data_file_path(std::string_view version,
                                                  const std::optional<std::string>& locale) const {
  const std::string_view locale_name = locale ? std::string_view(*locale) : kDefaultLocale;
  if (!is_safe_segment(locale_name) || !is_safe_segment(version)) return std::nullopt;
  return root_ / fs::path(version) / fmt::format("data-{}.json", locale_name);
}

// Only the version needs checking; the champion id is a number and adds nothing but digits and
// perhaps a minus.
std::optional<fs::path> DiskCache::skins_file_path(std::string_view version, std::int32_t champion_id) const {
  if (!is_safe_segment(version)) return std::nullopt;
  return root_ / fs::path(version) / "skins" / fmt::format("{}.json", champion_id);
}

std::optional<fs::path> DiskCache::image_file_path(std::string_view version, const AssetRef& asset) const {
  if (!is_safe_segment(version)) return std::nullopt;
  std::string name = format_asset_ref(asset);
  // Flattens the reference into one file name: "skin/266001/tile" is stored as "skin_266001_tile".
  // It has no extension, as the image type is read from the bytes when served.
  std::ranges::replace(name, '/', '_');
  return root_ / fs::path(version) / "img" / name;
}

IoResult DiskCache::write_atomic(const fs::path& path, std::string_view bytes) const {
  // Held until the function returns. Two writers of one path would use the same partial file, and
  // without the lock could mix their bytes or rename each other's half-written file.
  const auto guard = locks_->lock(path);
  std::error_code ec;
  if (path.has_parent_path()) {
    // Directories that already exist are no error, so the first write for a version and later ones
    // take the same route.
    fs::create_directories(path.parent_path(), ec);
    if (ec) return IoError::from(ec);
  }
  fs::path partial = path;
  // "data-en_US.json" is written as "data-en_US.partial" in the same directory, so the replacement
  // need not cross file systems. Not ending in ".json", a partial file left by a crash is not
  // taken for a catalog.
  partial.replace_extension("partial");
  ec = write_file_durably(partial, bytes);
  // Replacing only after a complete write means a failed write leaves the earlier file in place
  // under its own name.
  if (!ec) ec = replace_file_durably(partial, path);
  if (ec) {
    // The target was never touched; leave no half-written sibling behind.
    std::error_code ignored;
    fs::remove(partial, ignored);
    return IoError::from(ec);
  }
  return {};
}

std::optional<std::string> DiskCache::read_whole_file(const fs::path& path) {
  std::error_code ec;
  // This overload reports through ec and returns false on error, so a missing file, a directory
  // and an unreadable status all simply count as not cached.
  if (!fs::is_regular_file(path, ec)) return std::nullopt;
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  if (file.bad()) return std::nullopt;
  return bytes;
}

void DiskCache::log_corrupt_file(const fs::path& path, const json::ReadError& error) {
  logger()->warn("ignoring corrupt cache file {}: {}", path.string(), error.description);
}

boost::asio::awaitable<std::optional<Data>> DiskCache::read_data_file(std::string version,
                                                                      std::optional<std::string> locale) const {
  auto path = data_file_path(version, locale);
  // A refused version or locale looks the same to the caller as a file that is not there.
  if (!path) co_return std::nullopt;
  auto data = co_await read_json_file<Data>(std::move(*path), &deserialize_data);
  co_return data;
}

boost::asio::awaitable<IoResult> DiskCache::write_data_file(std::string version, std::optional<std::string> locale,
                                                            const Data& data) const {
  // Not a coroutine: the text is made before the caller's `data` can go away.
  auto path = data_file_path(version, locale);
  // Without a path the catalog is not serialized at all; write_file turns the missing path into
  // the error the caller awaits.
  std::string text = path ? serialize_data(data) : std::string();
  return write_file(std::move(path), std::move(text));
}

boost::asio::awaitable<std::optional<std::string>> DiskCache::read_image_file(std::string version,
                                                                              AssetRef asset) const {
  auto path = image_file_path(version, asset);
  if (!path) co_return std::nullopt;
  // The task owns its path because it runs on the blocking pool, apart from this coroutine's
  // locals.
  auto task = [path = std::move(*path)] { return read_whole_file(path); };
  std::optional<std::string> missing;
  auto bytes = co_await detail::run_blocking_or(blocking_, std::move(task), std::move(missing));
  co_return bytes;
}

boost::asio::awaitable<IoResult> DiskCache::write_image_file(std::string version, AssetRef asset,
                                                             std::string bytes) const {
  // The path is worked out at the call, and a refused version shows up only as the error result
  // when the returned awaitable is awaited.
  return write_file(image_file_path(version, asset), std::move(bytes));
}

boost::asio::awaitable<IoResult> DiskCache::write_file(std::optional<fs::path> path, std::string bytes) const {
  // Shared end of both write functions: a refused name is answered here without using the blocking
  // pool.
  if (!path) co_return invalid_version_or_locale();
  // The copy keeps the locks alive for as long as the task runs.
  auto task = [cache = *this, path = std::move(*path), bytes = std::move(bytes)] {
    return cache.write_atomic(path, bytes);
  };
  IoResult failed = background_task_failed();
  auto written = co_await detail::run_blocking_or(blocking_, std::move(task), std::move(failed));
  co_return written;
}

boost::asio::awaitable<std::optional<CatalogLocation>> DiskCache::find_newest_data_file() const {
  // The task takes its own copy of the root, so it does not reach back into this object from the
  // pool.
  auto task = [root = root_] { return find_newest(root); };
  std::optional<CatalogLocation> none;
  auto found = co_await detail::run_blocking_or(blocking_, std::move(task), std::move(none));
  co_return found;
}

boost::asio::awaitable<void> DiskCache::prune_versions(std::vector<std::string> keep) const {
  // keep is moved into the task, which compares directory names with it after this call has
  // suspended; an empty list would prune every version directory.
  auto task = [root = root_, keep = std::move(keep)] { prune(root, keep); };
  try {
    co_await run_blocking(blocking_, std::move(task));
  } catch (...) {
    // Pruning reports nothing; a failed removal was logged where it happened.
  }
}

}  // namespace tarn::assets
