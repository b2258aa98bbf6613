// The updater: asks the release feed whether a newer release exists, and
// downloads, verifies and starts a release's installer. Every use creates
// its own updater; none outlives its call.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "common/result.hpp"
#include "desktop/app/update/https_get.hpp"
#include "desktop/app/update/minisign.hpp"
#include "desktop/app/update/release.hpp"

namespace tarn::desktop::update {

// The `updater` block of the application's configuration.
struct UpdaterConfig {
  // URL templates with {{target}}, {{arch}} and {{current_version}}, asked in turn.
  std::vector<std::string> endpoints;
  // The maker's minisign public key: base64 of the key file.
  std::string pubkey;
  // How the Windows installer runs: "passive", "quiet" or "basicUi".
  std::string install_mode = "passive";
};

// What the running build adds to the configuration.
struct UpdaterPlatform {
  std::string target;           // "linux", "windows"
  std::string arch;             // "x86_64"
  std::string current_version;  // "0.1.1"
  // Trusted beside the system's roots when not empty (test builds).
  std::string extra_authority_pem;
  // Whether the system's roots are trusted: always, but in tests that only
  // talk to their own authority's servers (loading the roots is slow under
  // the sanitizers).
  bool system_roots = true;
  // Under which a new private directory receives the package.
  std::filesystem::path download_root;
  HttpsLimits feed_limits;
  HttpsLimits package_limits;
};

// This build's platform: its target and architecture, the system's
// temporary directory, the build's own authority, and the limits a feed
// (1 MiB) and a package (512 MiB, 30 minutes, 60 s of silence) get.
UpdaterPlatform running_platform(std::string current_version);

class Updater {
 public:
  // Fails when an endpoint is not an https URL, there is none, or the key is unusable.
  static Result<Updater, std::string> create(const UpdaterConfig& config, const UpdaterPlatform& platform);

  // Nothing when the feed answers 204 or offers no version newer than the
  // running one; the release when it does; otherwise why the check failed.
  // Endpoints are asked in turn until one answers.
  boost::asio::awaitable<Result<std::optional<Release>, std::string>> check() const;

  // Downloads the release's package, verifies it in memory against the
  // public key, writes it under a fixed name into a new private directory and
  // starts it. Returns once the installer runs, or why it does not.
  boost::asio::awaitable<Result<void, std::string>> download_and_install(const Release& release) const;

 private:
  Updater(std::vector<std::string> endpoints, MinisignPublicKey key, std::string install_mode,
          UpdaterPlatform platform, HttpsGetter getter);

  std::vector<std::string> endpoints_;  // filled in
  MinisignPublicKey key_;
  std::string install_mode_;
  UpdaterPlatform platform_;
  HttpsGetter getter_;
};

// Fills the template keys of one endpoint.
std::string fill_endpoint(std::string_view endpoint, std::string_view target, std::string_view arch,
                          std::string_view current_version);

}  // namespace tarn::desktop::update
