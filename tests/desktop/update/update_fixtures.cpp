// The minisign tool driven by the shell, and the feed on cpp-httplib's TLS server.
#include "desktop/update/update_fixtures.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include "common/json_write.hpp"
#include "desktop/app/update/installer.hpp"

namespace tarn::testing {
namespace {

// A zero status means the shell ran the command and it exited with 0. Anything else, a shell that
// could not start included, stops the fixture before it reads files the command did not make.
void run(const std::string& command) {
  if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
}

// Single quotes keep spaces and dollar signs in a path away from the shell; the path itself must
// hold no single quote.
std::string quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

// The BIO reads the bytes of `pem` in place, while the parsed certificate is an object of its own,
// so the BIO can go first. The caller frees the result, which is null when the text does not
// parse.
X509* certificate_from(const std::string& pem) {
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  X509* certificate = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  return certificate;
}

EVP_PKEY* key_from(const std::string& pem) {
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  EVP_PKEY* key = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  return key;
}

}  // namespace

std::string base64(std::string_view bytes) {
  // Four characters for each started group of three bytes, and one for the NUL that
  // EVP_EncodeBlock appends. Four bytes reserve 4 * 2 + 1 = 9; the returned length is 8, and the
  // resize drops the NUL.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                     reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(length));
  return out;
}

// A file that cannot be opened gives an empty string, just as an empty file does; nothing throws.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

void write_file(const std::filesystem::path& path, std::string_view content) {
  std::ofstream out(path, std::ios::binary);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

MinisignKey::MinisignKey(const std::filesystem::path& directory)
    : directory_(directory), public_path_(directory / "key.pub"), secret_path_(directory / "key.sec") {
  std::filesystem::create_directories(directory);
  // -W makes a key without a password, so neither this command nor a later signing waits for
  // input. The file names are fixed, so each key needs a directory of its own.
  run("minisign -G -W -p " + quoted(public_path_) + " -s " + quoted(secret_path_) + " >/dev/null");
}

std::string MinisignKey::sign(std::string_view data, bool legacy, const std::string& trusted_comment) const {
  const auto file = directory_ / "signed-data";
  const auto signature = directory_ / "signed-data.minisig";
  write_file(file, data);
  // With the last signature gone, the text read back can only come from this run. The fixed file
  // names also mean that one key must not sign on two threads at once.
  std::filesystem::remove(signature);
  run("minisign -S " + std::string(legacy ? "-l " : "") + "-s " + quoted(secret_path_) + " -m " + quoted(file) +
      " -x " + quoted(signature) + " -t '" + trusted_comment + "' >/dev/null");
  return read_file(signature);
}

FeedServer::FeedServer(const TestAuthority& authority) {
  CertificateNames names;
  // Clients connect to the numeric address, so the certificate has to name it as an IP address,
  // not as a host name.
  names.ip_addresses = {"127.0.0.1"};
  const PemIdentity identity = authority.issue(names);
  X509* certificate = certificate_from(identity.certificate_pem);
  EVP_PKEY* key = key_from(identity.private_key_pem);
  server_ = std::make_unique<httplib::SSLServer>(certificate, key);
  // The server's TLS context holds its own references, so these two are released here, before the
  // check that may throw.
  X509_free(certificate);
  EVP_PKEY_free(key);
  if (!server_->is_valid()) throw std::runtime_error("the feed server has no usable certificate");

  // Handlers run on the server's threads while the test changes the answers from its own, hence
  // the lock. The request is recorded before the answer leaves, so a client that has its answer
  // finds the request in requests().
  server_->Get(R"(/updates/.*)", [this](const httplib::Request& request, httplib::Response& response) {
    std::lock_guard lock(mutex_);
    requests_.push_back({request.path, request.get_header_value("Accept")});
    response.status = feed_status_;
    if (!feed_body_.empty()) response.set_content(feed_body_, "application/json");
  });
  server_->Get("/package", [this](const httplib::Request& request, httplib::Response& response) {
    std::lock_guard lock(mutex_);
    requests_.push_back({request.path, request.get_header_value("Accept")});
    response.set_content(package_, "application/octet-stream");
  });
  // The group captures the rest of the path: /moved/updates/x redirects to /updates/x. The
  // redirect itself is not recorded, only the request that follows it.
  server_->Get(R"(/moved(/.*))", [](const httplib::Request& request, httplib::Response& response) {
    response.set_redirect(request.matches[1].str(), 302);
  });
  // The port is read when a request comes, because it is not yet known when this handler is
  // registered.
  server_->Get("/to-plain", [this](const httplib::Request&, httplib::Response& response) {
    response.set_redirect("http://127.0.0.1:" + std::to_string(port_) + "/updates/x", 301);
  });
  server_->Get("/stall", [this](const httplib::Request&, httplib::Response& response) {
    std::unique_lock lock(mutex_);
    // Waiting gives up the mutex, so the other routes go on answering meanwhile.
    released_.wait(lock, [this] { return stopping_; });
    response.status = 204;
  });
  // Binding before the thread starts makes the port final, so base_url() holds as soon as the
  // constructor returns.
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("the feed server cannot bind");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
}

FeedServer::~FeedServer() {
  {
    // The flag changes under the mutex so that a stalled handler cannot miss it between its test
    // and its sleep. Stalled handlers must be released before the join, which would otherwise wait
    // for them, and the join must come before the members they use are destroyed.
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  released_.notify_all();
  server_->stop();
  thread_.join();
}

void FeedServer::set_feed(int status, std::string body) {
  // One lock covers both fields, so no request sees a new status with an old body.
  std::lock_guard lock(mutex_);
  feed_status_ = status;
  feed_body_ = std::move(body);
}

void FeedServer::set_package(std::string bytes) {
  std::lock_guard lock(mutex_);
  package_ = std::move(bytes);
}

std::vector<SeenRequest> FeedServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::string release_record(const std::string& version, const std::string& package_url, const std::string& signature,
                           std::optional<std::string> notes, std::optional<std::string> pub_date) {
  std::string out;
  json::Writer writer(out);
  writer.begin_object().key("version").string(version).key("notes");
  // A missing value is written as JSON null; the key stays in the record.
  if (notes) writer.string(*notes); else writer.null();
  writer.key("pub_date");
  if (pub_date) writer.string(*pub_date); else writer.null();
  const std::string platform = std::string(desktop::update::update_target()) + "-" + std::string(desktop::update::update_arch());
  writer.key("platforms").begin_object().key(platform).begin_object();
  // The signature is the whole text of the signature file; base64 makes its several lines one
  // plain JSON string.
  writer.key("url").string(package_url).key("signature").string(base64(signature));
  writer.end_object().end_object().end_object();
  return out;
}

desktop::update::UpdateSettings feed_settings(const FeedServer& feed, const TestAuthority& authority,
                                      const MinisignKey& key, const std::filesystem::path& download_root) {
  desktop::update::UpdateSettings settings;
  settings.live = true;
  settings.config.endpoints = {feed.endpoint()};
  settings.config.pubkey = key.config_pubkey();
  // This assigns the whole platform, so the fields set below must come after it. 0.1.1 is older
  // than the 0.1.2 the tests offer.
  settings.platform = desktop::update::running_platform("0.1.1");
  settings.platform.extra_authority_pem = authority.root_pem();
  settings.platform.system_roots = false;
  settings.platform.download_root = download_root;
  for (auto* limits : {&settings.platform.feed_limits, &settings.platform.package_limits}) {
    // Generous: a loaded machine running sanitized builds is slow, and only
    // the tests of the limits themselves need them short.
    limits->connect = std::chrono::seconds(30);
    limits->idle = std::chrono::seconds(30);
    limits->total = std::chrono::seconds(60);
  }
  return settings;
}

}  // namespace tarn::testing
