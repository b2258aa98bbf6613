// Fixtures of the update tests: signing keys made with the minisign tool, an
// HTTPS release feed on 127.0.0.1 under a test certificate authority, and
// settings that point the updater at it.
#pragma once

#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "desktop/app/update/update_checks.hpp"
#include "support/temp_directory.hpp"
#include "support/test_certs.hpp"

namespace httplib {
class SSLServer;
}

namespace tarn::testing {

std::string base64(std::string_view bytes);
std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, std::string_view content);

// A minisign key pair made by the minisign tool, and signatures it makes.
class MinisignKey {
 public:
  explicit MinisignKey(const std::filesystem::path& directory);

  // The configuration's form: base64 of the public-key file.
  std::string config_pubkey() const { return base64(read_file(public_path_)); }
  std::string public_file() const { return read_file(public_path_); }

  // The signature file's text for `data`: prehashed ("ED"), or with
  // `legacy` the form that signs the data itself ("Ed").
  std::string sign(std::string_view data, bool legacy = false, const std::string& trusted_comment = "tarn test") const;

 private:
  std::filesystem::path directory_;
  std::filesystem::path public_path_;
  std::filesystem::path secret_path_;
};

// What the feed server saw of one request.
struct SeenRequest {
  std::string path;
  std::string accept;
};

// The release feed: GET /updates/... answers the set feed answer, GET
// /package the set package bytes, GET /moved/<path> redirects to /<path>,
// GET /to-plain to a plain http address, GET /stall nothing until the
// server stops.
class FeedServer {
 public:
  explicit FeedServer(const TestAuthority& authority);
  ~FeedServer();
  FeedServer(const FeedServer&) = delete;
  FeedServer& operator=(const FeedServer&) = delete;

  int port() const { return port_; }
  std::string base_url() const { return "https://127.0.0.1:" + std::to_string(port_); }
  std::string endpoint() const { return base_url() + "/updates/{{target}}/{{arch}}/{{current_version}}"; }

  void set_feed(int status, std::string body);
  void set_package(std::string bytes);
  std::vector<SeenRequest> requests() const;

 private:
  std::unique_ptr<httplib::SSLServer> server_;
  std::thread thread_;
  int port_ = 0;
  mutable std::mutex mutex_;
  std::condition_variable released_;
  bool stopping_ = false;
  int feed_status_ = 204;
  std::string feed_body_;
  std::string package_;
  std::vector<SeenRequest> requests_;
};

// A release record for the feed with this build's package entry.
std::string release_record(const std::string& version, const std::string& package_url, const std::string& signature,
                           std::optional<std::string> notes = "Fixes", std::optional<std::string> pub_date =
                                                                           "2025-06-01T09:05:00Z");

// Settings of a live feed at `feed`, trusting `authority` alone, running 0.1.1,
// writing under `download_root`.
desktop::update::UpdateSettings feed_settings(const FeedServer& feed, const TestAuthority& authority,
                                      const MinisignKey& key, const std::filesystem::path& download_root);

}  // namespace tarn::testing
