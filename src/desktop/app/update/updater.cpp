// The updater's check and install, on the HTTPS client, the release record,
// minisign and the platform's installer steps.
#include "desktop/app/update/updater.hpp"

#include <system_error>

#include <fmt/format.h>

#include "desktop/app/update/build_overrides.hpp"
#include "desktop/app/update/installer.hpp"
#include "lcu/url.hpp"

namespace tarn::desktop::update {
namespace {

// The search resumes behind the inserted value, so a value that contains the key is not expanded
// again and the loop ends. `key` must not be empty, since an empty key matches at every position.
void replace_all(std::string& text, std::string_view key, std::string_view value) {
  for (auto at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size())) {
    text.replace(at, key.size(), value);
  }
}

bool is_success(unsigned status) { return status >= 200 && status <= 299; }

}  // namespace

std::string fill_endpoint(std::string_view endpoint, std::string_view target, std::string_view arch,
                          std::string_view current_version) {
  std::string url(endpoint);
  replace_all(url, "{{target}}", target);
  replace_all(url, "{{arch}}", arch);
  replace_all(url, "{{current_version}}", current_version);
  return url;
}

UpdaterPlatform running_platform(std::string current_version) {
  UpdaterPlatform platform;
  platform.target = std::string(update_target());
  platform.arch = std::string(update_arch());
  platform.current_version = std::move(current_version);
  platform.extra_authority_pem = std::string(update_test_authority_pem());
  std::error_code error;
  // The error_code overloads keep a missing temporary directory from throwing; the working
  // directory then takes its place.
  platform.download_root = std::filesystem::temp_directory_path(error);
  if (error) platform.download_root = std::filesystem::current_path(error);
  // Only the package gets its own limits, here 536,870,912 bytes; feed_limits keep the defaults of
  // HttpsLimits.
  platform.package_limits.max_body = 512ull * 1024 * 1024;
  platform.package_limits.idle = std::chrono::seconds(60);
  platform.package_limits.total = std::chrono::minutes(30);
  return platform;
}

Updater::Updater(std::vector<std::string> endpoints, MinisignPublicKey key, std::string install_mode,
                 UpdaterPlatform platform, HttpsGetter getter)
    : endpoints_(std::move(endpoints)),
      key_(key),
      install_mode_(std::move(install_mode)),
      platform_(std::move(platform)),
      getter_(std::move(getter)) {}

// Checks everything that can be checked without a network request and stops at the first problem.
// The private constructor leaves this as the way in from outside, so the other methods may rely on
// what was checked here.
Result<Updater, std::string> Updater::create(const UpdaterConfig& config, const UpdaterPlatform& platform) {
  if (config.endpoints.empty()) return std::string("no update endpoint is configured");
  std::vector<std::string> endpoints;
  for (const auto& endpoint : config.endpoints) {
    // The template is filled before it is parsed, so the check sees the URL that will really be
    // requested. One bad endpoint fails the whole creation, even if the others are usable.
    std::string url = fill_endpoint(endpoint, platform.target, platform.arch, platform.current_version);
    // Only https: the feed's answer decides what runs on this machine.
    auto target = lcu::parse_url_target(url, "", "https");
    if (!target) return fmt::format("invalid update endpoint {}: {}", endpoint, target.error());
    endpoints.push_back(std::move(url));
  }
  if (!parse_semantic_version(platform.current_version)) {
    return fmt::format("the running version {} is not a semantic version", platform.current_version);
  }
  auto key = read_minisign_public_key(config.pubkey);
  if (!key) return fmt::format("invalid update public key: {}", key.error());
  // The mode is compared exactly, including case: "basicUi" passes and "basicui" is refused.
  if (config.install_mode != "passive" && config.install_mode != "quiet" && config.install_mode != "basicUi") {
    return fmt::format("invalid install mode {}", config.install_mode);
  }
  auto getter = HttpsGetter::create(platform.extra_authority_pem, platform.system_roots);
  if (!getter) return getter.error();
  return Updater(std::move(endpoints), *key, config.install_mode, platform, std::move(*getter));
}

// Endpoints are fallbacks for one another, not a search for the highest version. A transport
// error, a status outside 200 to 299 or an unreadable record moves on to the next one; the first
// usable answer decides.
boost::asio::awaitable<Result<std::optional<Release>, std::string>> Updater::check() const {
  // Dereferenced without a test because create() has already refused a version that does not
  // parse.
  const SemanticVersion running = *parse_semantic_version(platform_.current_version);
  const std::string platform_key = fmt::format("{}-{}", platform_.target, platform_.arch);
  std::string last_error;
  for (const auto& url : endpoints_) {
    auto answer = co_await getter_.get(url, "application/json", platform_.feed_limits);
    if (!answer) {
      last_error = std::move(answer.error());
      continue;
    }
    // 204 has to be tested before the general success range, which includes it: it carries no
    // record to read and means there is no update.
    if (answer->status == 204) co_return std::optional<Release>();
    if (!is_success(answer->status)) {
      last_error = fmt::format("the update server answered {}", answer->status);
      continue;
    }
    auto release = read_release_record(answer->body, platform_key);
    if (!release) {
      last_error = std::move(release.error());
      continue;
    }
    // Equal or lower precedence ends the check with nothing, without asking the remaining
    // endpoints. Running 0.1.1, a feed offering 0.1.1 or 0.1.0 gives no update, and 0.1.2 gives
    // the release.
    if (compare_precedence(release->semver, running) <= 0) co_return std::optional<Release>();
    co_return std::optional<Release>(std::move(*release));
  }
  // Reached when every endpoint has failed. create() guarantees at least one, so an error was
  // recorded; earlier errors are overwritten and only the last is reported.
  co_return last_error;
}

// The order of steps matters: download, verify, name, write, start. Each failure returns at once,
// so a later step never sees unverified bytes.
boost::asio::awaitable<Result<void, std::string>> Updater::download_and_install(const Release& release) const {
  auto answer = co_await getter_.get(release.url, "application/octet-stream", platform_.package_limits);
  if (!answer) co_return fmt::format("download: {}", answer.error());
  // Stricter than the feed's check: another success status such as 206 could carry just part of
  // the package.
  if (answer->status != 200) co_return fmt::format("the package server answered {}", answer->status);
  // Nothing reaches the disk before the signature holds.
  auto verified = verify_minisign(key_, release.signature, answer->body);
  if (!verified) co_return verified.error();
  // The name is derived from the verified bytes, not from the release's URL.
  auto file_name = installer_file_name(answer->body);
  if (!file_name) co_return file_name.error().text;
  auto file = write_package(platform_.download_root, answer->body, *file_name);
  if (!file) co_return file.error().text;
  auto started = start_installer(*file, install_mode_);
  if (!started) {
    // A package that never ran leaves nothing behind.
    std::error_code ignored;
    // Removes the directory made for this package, not just the file. The error code is ignored so
    // that a failed cleanup cannot hide why the installer did not start.
    std::filesystem::remove_all(file->parent_path(), ignored);
    co_return started.error().text;
  }
  co_return Result<void, std::string>{};
}

}  // namespace tarn::desktop::update
