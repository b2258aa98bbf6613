// The device server over real loopback connections: start-up on the first
// free port, the routes and their headers, rude clients, revoking and the
// bounded stop.
#include "server/server.hpp"

#include <chrono>
#include <fstream>

#include <unistd.h>

#include <boost/asio/buffers_iterator.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/write.hpp>
#include <gtest/gtest.h>

#include "assets/catalog.hpp"
#include "server/http/routes.hpp"
#include "support/async_run.hpp"
#include "support/fake_game_data.hpp"
#include "support/http_probe.hpp"
#include "support/log_capture.hpp"
#include "support/raw_peer.hpp"
#include "support/socket_options.hpp"
#include "support/temp_directory.hpp"
#include "support/ws_client.hpp"

namespace tarn::server {
namespace {

namespace asio = boost::asio;
namespace fs = std::filesystem;
using tcp = asio::ip::tcp;
using testing::http_get;
using testing::HttpReply;
using namespace std::chrono_literals;

constexpr std::string_view kIndex = "<!doctype html><h1>device app</h1>";
constexpr std::string_view kHashedScript = "console.log('hashed')";
// 31536000 seconds are 365 days. Expected where the address changes with the content, as with a
// hashed script name or a versioned image; the other web files get no-cache.
constexpr std::string_view kYear = "public, max-age=31536000, immutable";

void write_file(const fs::path& path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

void expect_default_headers(const HttpReply& reply, std::string_view what) {
  EXPECT_EQ(reply.header("X-Content-Type-Options"), "nosniff") << what << "\n" << reply.head;
  EXPECT_EQ(reply.header("Referrer-Policy"), "no-referrer") << what << "\n" << reply.head;
}

// A connection to the server from `source`, another address of the loopback
// network than the client's default one.
tcp::socket connect_from(asio::io_context& io, std::string_view source, std::uint16_t port) {
  tcp::socket socket(io);
  socket.open(tcp::v4());
  socket.bind({asio::ip::make_address(source), 0});
  socket.connect({asio::ip::make_address("127.0.0.1"), port});
  return socket;
}

// The head of the answer to `request` on `socket`; empty when the server
// closes the connection without one.
std::string exchange_head(tcp::socket& socket, std::string_view request) {
  // Errors are collected instead of thrown, since a refused connection is an expected outcome: it
  // may fail on the write or only on the read, and both give an empty string.
  boost::system::error_code error;
  asio::write(socket, asio::buffer(request), error);
  if (error) return {};
  asio::streambuf head;
  // read_until may take in more than the blank line, so the string can hold the start of the body
  // as well. Callers check only how it begins or whether it's empty, and the bytes read here are
  // gone from the socket.
  asio::read_until(socket, head, "\r\n\r\n", error);
  if (error) return {};
  return std::string(asio::buffers_begin(head.data()), asio::buffers_end(head.data()));
}

// A fresh directory with a web application, a device store and an asset
// cache; the server under test listens on 127.0.0.1.
struct ServerTest : ::testing::Test {
  tarn::testing::TempDirectory temp{"tarn-http-"};
  const fs::path dir = temp.path();
  asio::thread_pool pool{1};
  std::optional<RunningServer> server;

  // Lays out files for the route tests: a hashed name, endings that don't match exactly, a folder
  // with nothing in it, a file that shares its name with the /ws route, and a file next to the web
  // directory that must stay out of reach.
  ServerTest() {
    write_file(web() / "index.html", kIndex);
    write_file(web() / "app-0123456789abcdef.js", kHashedScript);
    write_file(web() / "app.JS", "upper");
    write_file(web() / ".js", "dot");
    write_file(web() / "sub" / "page.css", "body{}");
    write_file(web() / "ws", "a file named ws");
    fs::create_directories(web() / "dir");
    write_file(dir / "secret.txt", "outside the web directory");
  }
  // The server goes first because its asset cache runs work on the pool; joining then waits for
  // what is left of that work, before the temporary directory goes.
  ~ServerTest() override {
    server.reset();
    pool.join();
  }

  fs::path web() const { return dir / "web"; }

  ServerConfig config(std::uint16_t port = 0, bool with_web_dir = true) const {
    ServerConfig config;
    config.desktop_name = "Test Desktop";
    config.port = port;
    config.bind = asio::ip::make_address("127.0.0.1");
    if (with_web_dir) config.web_dir = web();
    return config;
  }

  // Opens the same devices.json each time, so a second start in one test sees the devices saved by
  // the first. The asset cache is a new object but also looks at the same folder.
  Result<RunningServer, ServerError> start(ServerConfig config) {
    auto store = DeviceStore::open(dir / "devices.json");
    EXPECT_TRUE(store);
    assets::AssetCache cache(assets::DiskCache(dir / "assets", pool.get_executor()));
    return start_server(std::move(config), std::move(*store), nullptr, std::move(cache));
  }

  // Starts the server and keeps it in the fixture, where get, send, tarn and port find it; they
  // need this call first. The new server is started before an old one is replaced, so a test that
  // wants the same port again resets server beforehand.
  RunningServer& run(ServerConfig config) {
    auto started = start(std::move(config));
    if (!started) throw std::runtime_error("start: " + started.error().message);
    server.emplace(std::move(*started));
    return *server;
  }
  RunningServer& run() { return run(config()); }

  Tarn& tarn() { return *server->tarn(); }
  std::uint16_t port() const { return server->port(); }
  HttpReply get(std::string_view target) { return http_get(port(), target); }
  HttpReply send(std::string_view method, std::string_view target) {
    return testing::http_exchange(port(), testing::request_text(method, target));
  }
};

// Listening sockets that keep ports busy, on 127.0.0.1.
class HeldPorts {
 public:
  // `count` ports in a row held, with the one after them free.
  explicit HeldPorts(std::size_t count) {
    // Each attempt leaves either exactly count acceptors or none, which is why an empty held_
    // means that another try is needed.
    for (int attempt = 0; attempt < 50 && held_.empty(); ++attempt) try_hold(count);
    if (held_.empty()) throw std::runtime_error("no run of free ports");
  }
  std::uint16_t first() const { return first_; }

 private:
  // Adds an acceptor only once it is bound and listening. After an error held_ is as it was, and
  // the local acceptor closes when it goes out of scope.
  bool hold(std::uint16_t port) {
    tcp::acceptor acceptor(io_);
    boost::system::error_code error;
    acceptor.open(tcp::v4(), error);
    if (!error) acceptor.bind({asio::ip::make_address("127.0.0.1"), port}, error);
    if (!error) acceptor.listen(asio::socket_base::max_listen_connections, error);
    if (error) return false;
    held_.push_back(std::move(acceptor));
    return true;
  }
  // Takes a port from the system and then tries the count ports above it, one more than needed.
  // With count 3 and first port 40000 it binds 40000 to 40003, then lets 40003 go: three are held
  // and the next was free a moment ago.
  void try_hold(std::size_t count) {
    if (!hold(0)) return;
    first_ = held_.front().local_endpoint().port();
    // Keeps the additions below from passing 65535: with the largest count used here, 10, the
    // highest port tried is 65524 + 10 = 65534.
    bool ok = first_ <= 65535 - 11;
    for (std::size_t i = 1; ok && i <= count; ++i) ok = hold(static_cast<std::uint16_t>(first_ + i));
    if (ok) {
      held_.pop_back();  // the one after the run: free, as checked by binding it
      if (held_.size() == count) return;
    }
    held_.clear();
  }

  // Declared before held_ so that it outlives the acceptors built on it.
  asio::io_context io_;
  std::vector<tcp::acceptor> held_;
  std::uint16_t first_ = 0;
};

TEST_F(ServerTest, BusyPortsAreSkippedAndLogged) {
  HeldPorts held(3);
  const unsigned p = held.first();
  testing::LogCapture logs;
  RunningServer& running = run(config(held.first()));
  EXPECT_EQ(running.port(), p + 3);
  const std::string address = "127.0.0.1:" + std::to_string(p + 3);
  EXPECT_EQ(logs.messages("tarn_server"),
            (std::vector<std::string>{
                "port " + std::to_string(p) + " unavailable: Address already in use",
                "port " + std::to_string(p + 1) + " unavailable: Address already in use",
                "port " + std::to_string(p + 2) + " unavailable: Address already in use",
                "Tarn listening on " + address + " (LAN: http://" + address + ")",
            }));
  EXPECT_EQ(running.lan_url(), "http://" + address);
  EXPECT_EQ(running.local_addr(), address);
  EXPECT_EQ(get("/").status, 200u);
}

TEST_F(ServerTest, NoCandidatePortsOrOnlyBusyOnes) {
  testing::LogCapture logs;
  // A configured port of 65535 leaves no candidates at all, so the start fails before any bind is
  // tried and no port is logged as unavailable.
  auto none = start(config(65535));
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message, "no port to bind");
  EXPECT_TRUE(logs.messages("tarn_server").empty());

  // Ten busy ports: the tenth port's own error comes back.
  HeldPorts held(10);
  // The port after the ten was free when HeldPorts checked it, so this failure shows that the
  // search ends after ten ports instead of running on.
  auto busy = start(config(held.first()));
  ASSERT_FALSE(busy);
  EXPECT_EQ(busy.error().message, "Address already in use");
  const auto lines = logs.messages("tarn_server");
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines.back(), "port " + std::to_string(held.first() + 9) + " unavailable: Address already in use");
}

// The server closes "Connection: close" answers itself, which leaves its side
// of each connection in TIME_WAIT; a restart still gets the same port.
TEST_F(ServerTest, ARestartBindsThePortItHadBefore) {
  const std::uint16_t first_port = run().port();
  EXPECT_EQ(get("/").status, 200u);
  server.reset();
  EXPECT_EQ(run(config(first_port)).port(), first_port);
}

TEST_F(ServerTest, PortZeroTakesAFreePortThatTheUrlsShow) {
  RunningServer& running = run();
  EXPECT_NE(running.port(), 0);
  EXPECT_EQ(running.lan_url(), "http://127.0.0.1:" + std::to_string(running.port()));

  auto status = running.subscribe_pairing();
  EXPECT_FALSE(status.has_changed()) << "positioned at the current status";
  auto offer = running.open_pairing();
  ASSERT_TRUE(offer);
  EXPECT_EQ(offer->code.size(), 6u);
  EXPECT_EQ(offer->url, running.lan_url() + "/#pair=" + offer->code);
  EXPECT_EQ(offer->ttl, 120s);
  EXPECT_TRUE(status.has_changed());
  auto second = running.open_pairing_for(30s);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->ttl, 30s);
  // Copies the state, because the pointer taken from it below has to stay valid while the pairing
  // goes on changing. Reading it this way also marks the change as seen.
  const PairingState shown = *status.borrow_and_update();
  const auto* waiting = std::get_if<pairing::Waiting>(&shown);
  ASSERT_NE(waiting, nullptr);
  EXPECT_EQ(waiting->code, second->code) << "the second code replaces the first";
  running.hide_pairing_code();
  EXPECT_TRUE(std::holds_alternative<pairing::Idle>(*status.borrow_and_update()));
}

TEST_F(ServerTest, WebFilesAreServedAndNothingOutsideTheirDirectory) {
  run();
  // The defaults let a 404 row give only its target and status; it then expects no content type,
  // no cache rule and an empty body.
  struct Case {
    std::string_view target;
    unsigned status;
    std::string_view type = {};
    std::string_view cache = {};
    std::string_view body = {};
  };
  // A hashed name may be cached for a year, and the others have to be checked again. Endings are
  // matched by case, and a name that is only an ending, such as .js, gets the general binary type.
  // Paths with dot segments are refused as they stand, even /a/../index.html, which would lead
  // back inside; the escaped forms and the backslash try to reach secret.txt in other ways.
  const Case cases[] = {
      {"/", 200, "text/html; charset=utf-8", "no-cache", kIndex},
      {"/index.html", 200, "text/html; charset=utf-8", "no-cache", kIndex},
      {"//index.html", 200, "text/html; charset=utf-8", "no-cache", kIndex},
      {"/?x=1", 200, "text/html; charset=utf-8", "no-cache", kIndex},
      {"/app-0123456789abcdef.js", 200, "text/javascript; charset=utf-8", kYear, kHashedScript},
      {"/sub/page.css?v=1", 200, "text/css; charset=utf-8", "no-cache", "body{}"},
      {"/app.JS", 200, "application/octet-stream", "no-cache", "upper"},
      {"/.js", 200, "application/octet-stream", "no-cache", "dot"},
      {"/missing.js", 404},
      {"/dir", 404},
      {"/dir/", 404},
      {"/a/../index.html", 404},
      {"/./index.html", 404},
      {"/sub//page.css", 404},
      {"/%2e%2e/secret.txt", 404},
      {"/../secret.txt", 404},
      {"/..%2fsecret.txt", 404},
      {"/C:/x", 404},
      {"/..\\secret.txt", 404},
      {"/aaaa/../../secret.txt", 404},
  };
  for (const Case& c : cases) {
    const HttpReply reply = get(c.target);
    EXPECT_EQ(reply.status, c.status) << c.target;
    EXPECT_EQ(reply.header("Content-Type"), c.type) << c.target;
    EXPECT_EQ(reply.header("Cache-Control"), c.cache) << c.target;
    EXPECT_EQ(reply.body, c.body) << c.target;
    expect_default_headers(reply, c.target);
  }
}

// A file bigger than what is kept in memory, and one that is kept.
constexpr std::size_t kLargeFile = 12 * 1024 * 1024;
constexpr std::size_t kKeptFile = 3 * 1024 * 1024;

// Makes content in which a lost, repeated or misplaced piece shows. The step of 7 runs through all
// 26 letters (a, h, o and so on), and i / 4099 shifts the pattern by one letter every 4099 bytes:
// byte 4099 is q where it would otherwise be p.
std::string patterned(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + (i * 7 + i / 4099) % 26);
  return bytes;
}

// Kept files are checked against the disk on every request; large ones go
// out whole, in pieces.
TEST_F(ServerTest, WebFilesOfEverySizeAreServedAsTheyAreNow) {
  run();
  write_file(web() / "large.bin", patterned(kLargeFile));
  write_file(web() / "kept.bin", patterned(kKeptFile));
  for (std::string_view name : {"large.bin", "kept.bin"}) {
    const std::string expected = patterned(name == "large.bin" ? kLargeFile : kKeptFile);
    const HttpReply reply = get("/" + std::string(name));
    EXPECT_EQ(reply.status, 200u) << name;
    EXPECT_EQ(reply.header("Content-Length"), std::to_string(expected.size())) << name;
    // Compared inside EXPECT_TRUE so that a mismatch reports the size and doesn't print megabytes
    // of content.
    EXPECT_TRUE(reply.body == expected) << name << ": " << reply.body.size() << " bytes";

    const HttpReply head = send("HEAD", "/" + std::string(name));
    EXPECT_EQ(head.header("Content-Length"), std::to_string(expected.size())) << name;
    EXPECT_EQ(head.body, "") << name;
  }

  // This first request gives the server a chance to keep the file, so the next ones test that it
  // notices the change. The new text has 15 bytes against 6, so the change doesn't rest on the
  // file time alone.
  ASSERT_EQ(get("/sub/page.css").body, "body{}");
  write_file(web() / "sub" / "page.css", "body{color:red}");
  EXPECT_EQ(get("/sub/page.css").body, "body{color:red}") << "a changed file is read again";
  fs::remove(web() / "sub" / "page.css");
  EXPECT_EQ(get("/sub/page.css").status, 404u) << "a removed one is gone";
}

// The second number in /proc/self/statm is the resident size in pages, so it's multiplied by the
// page size. It covers the whole process, the test's own sockets included, and is 0 when the file
// can't be read.
std::size_t resident_bytes() {
  std::ifstream statm("/proc/self/statm");
  std::size_t total = 0;
  std::size_t resident = 0;
  statm >> total >> resident;
  return resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// Clients that ask for a large file and never read it make the server hold
// a piece of it each, or one buffer for them all, never a copy each.
TEST_F(ServerTest, SlowReadersOfLargeFilesHoldLittleMemory) {
  constexpr std::size_t kReaders = 64;
  constexpr std::size_t kGrowthLimit = 48 * 1024 * 1024;  // a copy each would be 192 MiB and more
  ServerConfig many = config();
  // All readers come from one address, so its cap is raised to 64 + 8 = 72; the spare places leave
  // room for the plain request and for connections of the round before that are still closing.
  many.connection_limits.per_peer = kReaders + 8;
  run(many);
  write_file(web() / "large.bin", patterned(kLargeFile));
  write_file(web() / "kept.bin", patterned(kKeptFile));
  for (std::string_view target : {"/large.bin", "/kept.bin"}) {
    SCOPED_TRACE(target);
    // Fetches the file once before measuring, so that memory the server takes for a first answer,
    // such as a kept copy, isn't counted as growth.
    ASSERT_EQ(get(target).status, 200u);
    const std::size_t before = resident_bytes();
    // Only blocking calls are used, so io never has to run. It's declared before the readers,
    // which have to go first; they close at the end of each round.
    asio::io_context io;
    std::vector<tcp::socket> readers;
    for (std::size_t i = 0; i < kReaders; ++i) {
      readers.push_back(connect_from(io, "127.0.0.1", port()));
      // Only the head is read: the server holds the body's bytes by then.
      const std::string head = exchange_head(readers.back(), testing::request_text("GET", target));
      ASSERT_TRUE(head.starts_with("HTTP/1.1 200")) << head;
    }
    const std::size_t after = resident_bytes();
    // A copy for each reader would be 64 * 12 = 768 MiB for the large file, far over the limit.
    // Taking away the smaller number gives 0 if the process shrank; a plain after - before would
    // wrap round to a huge value.
    EXPECT_LT(after - std::min(after, before), kGrowthLimit) << (after - std::min(after, before)) / 1024 << " KiB";
  }
}

TEST_F(ServerTest, MethodsOtherThanGetGoToTheWebFiles) {
  run();
  struct Case {
    std::string_view method;
    std::string_view target;
    unsigned status;
  };
  // HEAD on /ws gives 200 because the web directory holds a file of that name, while /pair and
  // /assets/catalog have none and give 404. The methods here other than HEAD give 405 whether or
  // not the path exists, the made-up FOO included.
  const Case cases[] = {
      {"POST", "/", 405},        {"DELETE", "/app.JS", 405},     {"POST", "/ws", 405},
      {"POST", "/assets/catalog", 405}, {"PUT", "/pair", 405},  {"FOO", "/", 405},
      {"HEAD", "/assets/catalog", 404}, {"HEAD", "/ws", 200},    {"HEAD", "/pair", 404},
  };
  for (const Case& c : cases) {
    const HttpReply reply = send(c.method, c.target);
    EXPECT_EQ(reply.status, c.status) << c.method << " " << c.target;
    EXPECT_TRUE(reply.body.empty()) << c.method << " " << c.target;
    expect_default_headers(reply, c.target);
  }

  // HEAD: the headers of GET, its length included, and no body.
  const HttpReply get_reply = get("/app-0123456789abcdef.js");
  const HttpReply head_reply = send("HEAD", "/app-0123456789abcdef.js");
  EXPECT_EQ(head_reply.status, 200u);
  EXPECT_EQ(head_reply.header("Content-Type"), get_reply.header("Content-Type"));
  EXPECT_EQ(head_reply.header("Cache-Control"), std::string(kYear));
  EXPECT_EQ(head_reply.header("Content-Length"), std::to_string(kHashedScript.size()));
  EXPECT_EQ(head_reply.body, "");
}

TEST_F(ServerTest, WithoutAWebDirectoryOnlyTheBuiltInPage) {
  run(config(0, false));
  for (std::string_view target : {"/", "/index.html"}) {
    const HttpReply page = get(target);
    EXPECT_EQ(page.status, 200u);
    EXPECT_EQ(page.header("Content-Type"), "text/html; charset=utf-8");
    EXPECT_FALSE(page.has_header("Cache-Control"));
    EXPECT_EQ(page.body.rfind("<!doctype html><title>Tarn</title><meta name=viewport content='width=device-width'>"
                              "<body style='font-family:system-ui;margin:2rem'><h1>Tarn is running</h1>"
                              "<p>The web interface isn't built.",
                              0),
              0u)
        << page.body;
    EXPECT_TRUE(page.body.ends_with("</p></body>"));
  }
  const HttpReply missing = get("/app.js");
  EXPECT_EQ(missing.status, 404u);
  expect_default_headers(missing, "404");
}

TEST_F(ServerTest, TheCatalogIsServedOnceThereIsOne) {
  run();
  const HttpReply waiting = get("/assets/catalog");
  EXPECT_EQ(waiting.status, 503u);
  EXPECT_EQ(waiting.body, "no asset catalog yet; waiting for the League client");
  EXPECT_FALSE(waiting.has_header("Content-Type"));
  expect_default_headers(waiting, "503");

  assets::Catalog catalog;
  catalog.game_version = "14.1.1";
  catalog.locale = "en_US";
  catalog.champions.push_back({266, "Aatrox", "Aatrox"});
  auto shared = std::make_shared<const assets::Catalog>(catalog);
  tarn().assets.state().write([&](assets::AssetState& state) {
    state.version = "14.1.1";
    state.catalog = shared;
    state.catalog_json = std::make_shared<const std::string>(assets::serialize_catalog(catalog));
  });
  const HttpReply served = get("/assets/catalog");
  EXPECT_EQ(served.status, 200u);
  EXPECT_EQ(served.header("Content-Type"), "application/json");
  EXPECT_EQ(served.header("Cache-Control"), "no-cache");
  EXPECT_EQ(served.body, assets::serialize_catalog(catalog));
  expect_default_headers(served, "200");
}

TEST_F(ServerTest, ImagesComeFromTheCacheByTheirBytes) {
  run();
  using Ref = assets::AssetRef;
  const auto store_image = [&](Ref ref, const std::string& bytes) {
    write_file(*tarn().assets.disk().image_file_path("14.1.1", ref), bytes);
  };
  store_image(Ref{Ref::ChampionIcon{266}}, testing::tiny_png());
  store_image(Ref{Ref::Spell{4}}, testing::tiny_jpeg());  // JPEG bytes whatever the League path said

  const HttpReply png = get("/assets/14.1.1/champion/266/icon");
  EXPECT_EQ(png.status, 200u);
  EXPECT_EQ(png.header("Content-Type"), "image/png");
  EXPECT_EQ(png.header("Cache-Control"), kYear);
  EXPECT_EQ(png.body, testing::tiny_png());
  expect_default_headers(png, "image");
  const HttpReply jpeg = get("/assets/14.1.1/spell/4");
  EXPECT_EQ(jpeg.header("Content-Type"), "image/jpeg");
  EXPECT_EQ(jpeg.body, testing::tiny_jpeg());

  // In order: a path without its last part, a champion whose icon isn't stored, another game
  // version, a dot segment, a path that names no image, and an escaped dot segment. No League
  // client is attached, so a missing image can't be fetched and gives 404.
  for (std::string_view target : {"/assets/14.1.1/champion/266", "/assets/14.1.1/champion/1/icon",
                                  "/assets/14.2.1/champion/266/icon", "/assets/../champion/266/icon",
                                  "/assets/14.1.1/", "/assets/%2e%2e/champion/266/icon"}) {
    const HttpReply missing = get(target);
    EXPECT_EQ(missing.status, 404u) << target;
    EXPECT_TRUE(missing.body.empty()) << target;
    expect_default_headers(missing, target);
  }
}

TEST_F(ServerTest, AFailingLeagueClientGives502AndOneWarning) {
  testing::RawPeer league([](testing::RawConnection& connection) -> asio::awaitable<void> {
    co_await connection.read_until("\r\n\r\n");
    co_await connection.write(testing::http_answer(500, R"({"message":"busy"})"));
  });
  run();
  lcu::ClientOptions options;
  options.time_limit = 2000ms;
  auto client = lcu::LcuClient::create(league.credentials(), nullptr, options);
  ASSERT_TRUE(client);
  auto index = std::make_shared<assets::Index>();
  index->champion_icons[266] = "/lol-game-data/assets/v1/champion-icons/266.png";
  // The index gives the League path for champion 266 and the client fetches it from there, as no
  // image is stored on disk in this test.
  tarn().assets.state().write([&](assets::AssetState& state) {
    state.version = "14.1.1";
    state.index = index;
    state.client = *client;
  });

  testing::LogCapture logs;
  const HttpReply failed = get("/assets/14.1.1/champion/266/icon");
  EXPECT_EQ(failed.status, 502u);
  EXPECT_TRUE(failed.body.empty());
  expect_default_headers(failed, "502");
  EXPECT_EQ(logs.messages("tarn_server::routes"),
            std::vector<std::string>{"asset 14.1.1/champion/266/icon: GET "
                                     "/lol-game-data/assets/v1/champion-icons/266.png returned 500: busy"});
  EXPECT_EQ(league.connections(), 1u);
  // Takes the client out of the server's state while league still exists; league is local to this
  // test and goes before the fixture's server does.
  assets::detach_client(tarn().assets);
}

TEST_F(ServerTest, WebSocketRoutesUpgradeWithTheHeadersOrRefuse) {
  run();
  for (std::string_view target : {"/ws", "/pair"}) {
    // Reading stops at the head, since an upgraded connection stays open and waiting for its end
    // would hold up the test.
    const HttpReply upgraded =
        testing::http_exchange(port(), testing::websocket_upgrade_request(target), testing::ReadUntil::Head);
    EXPECT_EQ(upgraded.status, 101u) << target;
    EXPECT_EQ(upgraded.header("Sec-WebSocket-Accept"), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
    expect_default_headers(upgraded, "101");

    const HttpReply old_version =
        testing::http_exchange(port(), testing::websocket_upgrade_request(target, "12"), testing::ReadUntil::Head);
    EXPECT_EQ(old_version.status, 426u) << target;
    expect_default_headers(old_version, "426");

    // The file named ws doesn't come into play: a plain GET on /ws stays with the WebSocket route,
    // whereas HEAD on it is served from the web files.
    const HttpReply plain = get(target);
    EXPECT_EQ(plain.status, 400u) << target;
    expect_default_headers(plain, "400");
  }
}

TEST_F(ServerTest, RudeRequestsGetAnAnswerOrAClosedConnection) {
  run();
  struct Case {
    std::string name;
    std::string request;
    unsigned status;
  };
  // The two long paths show that the limit lies between 8000 and 20000 bytes: the shorter one fits
  // and is simply not found. The NUL case passes its length of 40, since the literal would
  // otherwise end at the NUL. The big body is never sent; its announced length is enough for the
  // 413.
  const Case cases[] = {
      {"huge header", "GET / HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string(64 * 1024, 'a') + "\r\n\r\n", 431},
      {"long path", testing::request_text("GET", "/" + std::string(20000, 'a')), 431},
      {"long but fitting path", testing::request_text("GET", "/" + std::string(8000, 'a')), 404},
      {"NUL in the path", std::string("GET /index.html\0/x HTTP/1.1\r\nHost: x\r\n\r\n", 40), 400},
      {"not HTTP", "\x16\x03\x01 garbage\r\n\r\n", 400},
      {"bad version", "GET / HTTP/9.9\r\nHost: x\r\n\r\n", 400},
      {"big body", "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 10000000\r\n\r\n", 413},
      {"HTTP/1.0", "GET / HTTP/1.0\r\n\r\n", 200},
  };
  for (const Case& c : cases) {
    const HttpReply reply = testing::http_exchange(port(), c.request);
    EXPECT_TRUE(reply.finished) << c.name << ": the server closes the connection";
    EXPECT_EQ(reply.status, c.status) << c.name;
    expect_default_headers(reply, c.name);
  }
  EXPECT_EQ(get("/").status, 200u) << "still serving";
}

TEST_F(ServerTest, KeptAliveConnectionsCarrySeveralRequests) {
  run();
  // Both requests are written at once, the first leaving the connection open and the second asking
  // for its end. The status checked below is that of the first answer, and the second answer makes
  // up the end of body.
  const std::string two = "GET /index.html HTTP/1.1\r\nHost: x\r\n\r\n" + testing::request_text("GET", "/sub/page.css");
  const HttpReply reply = testing::http_exchange(port(), two);
  EXPECT_TRUE(reply.finished);
  EXPECT_EQ(reply.status, 200u);
  EXPECT_NE(reply.body.find(kIndex), std::string::npos);
  EXPECT_TRUE(reply.body.ends_with("body{}")) << reply.body;
}

// Clients stuck in the middle of a request hold nothing: both workers keep
// answering, and a stop ends them within its bound.
TEST_F(ServerTest, StuckClientsBlockNeitherRequestsNorTheStop) {
  RunningServer& running = run();
  asio::io_context io;
  std::vector<tcp::socket> stuck;
  const tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), port());
  for (int i = 0; i < 2; ++i) {
    tcp::socket& half_request = stuck.emplace_back(io);
    half_request.connect(endpoint);
    asio::write(half_request, asio::buffer(std::string_view("GET /index.html HTTP/1.1\r\nHost: ")));
  }
  for (int i = 0; i < 2; ++i) {
    // A device that opened its WebSocket and stopped in the middle of a frame.
    tcp::socket& half_frame = stuck.emplace_back(io);
    half_frame.connect(endpoint);
    asio::write(half_frame, asio::buffer(testing::websocket_upgrade_request("/ws")));
    asio::streambuf head;
    asio::read_until(half_frame, head, "\r\n\r\n");
    // 0x82 starts a final binary frame; 0xfe says that it's masked and that a two-byte length
    // follows. Only the first of those two bytes is sent, so the server is left waiting within the
    // frame header.
    asio::write(half_frame, asio::buffer(std::string_view("\x82\xfe\x01")));
  }
  for (int i = 0; i < 4; ++i) EXPECT_EQ(get("/").status, 200u) << "both workers answer";

  const auto before = std::chrono::steady_clock::now();
  running.stop_server();
  const auto took = std::chrono::steady_clock::now() - before;
  EXPECT_LT(took, 2s);
  EXPECT_FALSE(testing::http_exchange(port(), testing::request_text("GET", "/")).connected) << "nothing listens";
  // The stuck requests were ended, not left open.
  for (int i = 0; i < 2; ++i) {
    char byte;
    stuck[i].async_read_some(asio::buffer(&byte, 1), [](boost::system::error_code error, std::size_t) {
      EXPECT_EQ(error, asio::error::eof);
    });
  }
  io.restart();
  EXPECT_EQ(io.run_for(2s), 2u) << "both stuck requests see the end of the connection";
  EXPECT_EQ(running.list_devices().size(), 0u) << "the handle stays usable";
}

// One address at its cap holds nothing of anybody else's: connections still
// waiting for their request and upgraded WebSockets both count against it.
TEST_F(ServerTest, EachPeerAddressHoldsAtMostItsShareOfConnections) {
  ServerConfig limited = config();
  limited.connection_limits.per_peer = 3;
  run(limited);
  asio::io_context io;
  std::vector<tcp::socket> held;
  held.push_back(connect_from(io, "127.0.0.1", port()));  // no request yet
  for (int i = 0; i < 2; ++i) {
    held.push_back(connect_from(io, "127.0.0.1", port()));
    const std::string head = exchange_head(held.back(), testing::websocket_upgrade_request("/ws"));
    ASSERT_TRUE(head.starts_with("HTTP/1.1 101")) << head;
  }

  tcp::socket refused = connect_from(io, "127.0.0.1", port());
  EXPECT_EQ(exchange_head(refused, testing::request_text("GET", "/")), "") << "a fourth connection is closed unanswered";
  tcp::socket other = connect_from(io, "127.0.0.2", port());
  EXPECT_TRUE(exchange_head(other, testing::request_text("GET", "/")).starts_with("HTTP/1.1 200"))
      << "another address is served";

  // Once one of its WebSockets ends, the address is served again.
  held.back().close();
  bool served = false;
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  // The server learns of the close in its own time, so the request is repeated for up to 5s. A
  // failed attempt closes its socket at the end of the turn and doesn't add to the share for long.
  while (!served && std::chrono::steady_clock::now() < deadline) {
    tcp::socket again = connect_from(io, "127.0.0.1", port());
    served = exchange_head(again, testing::request_text("GET", "/")).starts_with("HTTP/1.1 200");
  }
  EXPECT_TRUE(served);
}

// A device that sends its first frame right behind the upgrade request,
// without waiting for the answer, is served: here the frame is no handshake
// message, and the session says so at once instead of waiting for one.
TEST_F(ServerTest, AFrameSentWithTheUpgradeRequestIsServed) {
  run();
  const std::string frame = testing::client_frame(2, "not a handshake message");
  const HttpReply reply = testing::http_exchange(port(), testing::websocket_upgrade_request("/ws") + frame);
  EXPECT_EQ(reply.status, 101u);
  // The checks below index into the body, hence ASSERT. A short close frame from the server has
  // two header bytes and no mask, so the code is at offset 2 and the reason at offset 4.
  ASSERT_GE(reply.body.size(), 4u) << "a close frame";
  // 0x88 is a final frame (0x80) with opcode 8, close. The code bytes 0f a3 below are 15 * 256 +
  // 163 = 4003.
  EXPECT_EQ(static_cast<unsigned char>(reply.body[0]), 0x88);
  EXPECT_EQ(reply.body.substr(2, 2), std::string("\x0f\xa3")) << "4003";
  EXPECT_EQ(reply.body.substr(4), "handshake failed");
}

TEST_F(ServerTest, AcceptedSocketsSendWithoutNaglesDelay) {
  run();
  asio::io_context io;
  // Each route leaves its connection open after the answer, so the server's socket still exists
  // when its option is read.
  for (std::string_view route : {"/index.html", "/ws"}) {
    tcp::socket client = connect_from(io, "127.0.0.1", port());
    const std::string request = route == "/ws" ? testing::websocket_upgrade_request(route)
                                               : std::string("GET /index.html HTTP/1.1\r\nHost: x\r\n\r\n");
    ASSERT_FALSE(exchange_head(client, request).empty()) << route;
    EXPECT_EQ(testing::no_delay_of(port(), client.local_endpoint().port()), std::optional<bool>(true)) << route;
  }
}

crypto::PublicKey key_of(std::uint8_t seed) {
  crypto::PublicKey key{};
  key.fill(seed);
  return key;
}

TEST_F(ServerTest, RevokingADeviceClosesItsLiveSessionsAtOnce) {
  RunningServer& running = run();
  auto phone = tarn().devices->add_device(key_of(1), "Phone");
  auto tablet = tarn().devices->add_device(key_of(2), "Tablet");
  ASSERT_TRUE(phone && tablet);
  // The tablet's session is registered between the phone's two, so closing the phone's has to go
  // by device and not by a run of ids.
  auto first = tarn().sessions.register_session(phone->id);
  auto other = tarn().sessions.register_session(tablet->id);
  auto second = tarn().sessions.register_session(phone->id);
  EXPECT_EQ((std::vector<std::uint64_t>{first.first, other.first, second.first}),
            (std::vector<std::uint64_t>{0, 1, 2}));
  EXPECT_EQ(running.live_session_count(), 3u);

  testing::LogCapture logs;
  auto revoked = running.revoke_device(phone->id);
  ASSERT_TRUE(revoked);
  EXPECT_TRUE(*revoked);
  EXPECT_EQ(running.live_session_count(), 1u);
  EXPECT_EQ(logs.messages("tarn_server"),
            std::vector<std::string>{"revoked device " + phone->id + " (2 live session(s) closed)"});
  EXPECT_EQ(running.list_devices(), std::vector<Device>{*tablet});
  // The outer optional tells whether the wait finished at all. The inner one is empty when the
  // sender went away without firing, which would not prove that the session was told to close.
  std::optional<std::optional<CloseSignal>> first_signal;
  std::optional<std::optional<CloseSignal>> second_signal;
  testing::run_coroutine([&](asio::io_context&) -> asio::awaitable<void> {
    first_signal = co_await first.second.receive();
    second_signal = co_await second.second.receive();
  });
  EXPECT_TRUE(first_signal && *first_signal) << "fired, not dropped";
  EXPECT_TRUE(second_signal && *second_signal);

  logs.clear();
  auto unknown = running.revoke_device("0123456789abcdef");
  ASSERT_TRUE(unknown);
  EXPECT_FALSE(*unknown);
  EXPECT_TRUE(logs.messages("tarn_server").empty());
  EXPECT_EQ(running.live_session_count(), 1u);

  // A store that cannot be saved keeps the device and its session. (Tests
  // run as root, so a directory in the way stops the save, not permissions.)
  fs::create_directories(dir / "devices.partial" / "blocker");
  // The save fails, so the call gives an error and not just false. The device has to stay listed
  // with its session running: one dropped from memory alone would be back after a restart though
  // it seemed revoked.
  auto failed = running.revoke_device(tablet->id);
  EXPECT_FALSE(failed);
  EXPECT_EQ(running.live_session_count(), 1u);
  EXPECT_EQ(running.list_devices(), std::vector<Device>{*tablet});
  EXPECT_TRUE(logs.messages("tarn_server").empty());
  tarn().sessions.unregister_session(other.first);
  EXPECT_EQ(running.live_session_count(), 0u);
}

}  // namespace
}  // namespace tarn::server
