// find_update and the periodic check against a real HTTPS feed on loopback.
#include "desktop/app/update/update_checks.hpp"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <gtest/gtest.h>

#include "desktop/update/update_fixtures.hpp"
#include "support/async_run.hpp"
#include "support/log_capture.hpp"

namespace tarn::desktop::update {
namespace {

using FindResult = Result<std::optional<UpdateInfo>, std::string>;

// A port on 127.0.0.1 that nothing listens on: bound, then released.
int closed_port() {
  // The port in the address stays 0, so the kernel picks a free one. getsockname then reads the
  // choice back in network byte order, hence the ntohs.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

// Members are built in the order they are declared, and later ones use earlier ones: the feed
// needs the authority, the key needs the directory, and the settings need all four. Reordering
// them would hand out objects not yet built.
class UpdateFeed : public ::testing::Test {
 protected:
  testing::TempDirectory directory{"tarn-update-feed-"};
  testing::TestAuthority authority;
  testing::FeedServer feed{authority};
  testing::MinisignKey key{directory.path() / "key"};
  // Each test has its own settings and may change them before it calls find().
  UpdateSettings settings = testing::feed_settings(feed, authority, key, directory.path());
  // A check never fetches the package, so one signature serves every offer.
  const std::string signature = key.sign("package");

  FindResult find(const UpdateSettings& with) {
    // Starts as an error, so a coroutine that never gets to its assignment shows up as a failure
    // and not as "no update".
    FindResult result = std::string("not run");
    testing::run_coroutine([&](boost::asio::io_context&) -> boost::asio::awaitable<void> {
      result = co_await check_update(with);
    }, std::chrono::seconds(90));
    return result;
  }
  FindResult find() { return find(settings); }

  // Replaces the feed's answer until the next set_feed. The defaults make a complete record;
  // passing std::nullopt leaves out the notes or the date.
  void offer(const std::string& version, std::optional<std::string> notes = "Fixes",
             std::optional<std::string> date = "2025-06-01T09:05:00Z") {
    feed.set_feed(200, testing::release_record(version, feed.base_url() + "/package", signature, notes, date));
  }
};

TEST_F(UpdateFeed, AsksTheFilledInEndpointForJson) {
  feed.set_feed(204, "");
  // As the program does: the system's roots and the build's own authority.
  settings.platform.system_roots = true;
  const FindResult result = find();
  ASSERT_TRUE(result) << result.error();
  // A 204 is a successful check that found nothing: a result that holds an empty optional, not an
  // error.
  EXPECT_EQ(*result, std::nullopt);
  const auto requests = feed.requests();
  ASSERT_EQ(requests.size(), 1u);
  // The endpoint's placeholders are filled with the target, the architecture and the running
  // version.
  EXPECT_EQ(requests[0].path, "/updates/linux/x86_64/0.1.1");
  EXPECT_EQ(requests[0].accept, "application/json");
}

// Follows semantic version order: 0.1.2-rc.1 comes before 0.1.2 but after the running 0.1.1, so it
// is offered. 0.1.1-rc.9 comes before 0.1.1, and build metadata such as +build.7 does not count.
TEST_F(UpdateFeed, OffersOnlyAStrictlyNewerVersion) {
  struct Case {
    const char* version;
    bool offered;
  };
  // The running version is 0.1.1.
  const Case cases[] = {{"0.1.2", true},         {"1.0.0", true},          {"0.1.2-rc.1", true},
                        {"0.1.1", false},        {"0.1.1+build.7", false}, {"0.1.1-rc.9", false},
                        {"0.1.0", false},        {"0.0.9", false}};
  for (const Case& c : cases) {
    offer(c.version);
    const FindResult result = find();
    ASSERT_TRUE(result) << c.version << ": " << result.error();
    // Has to stop the test on a mismatch, since the text check below dereferences both the result
    // and the optional inside it.
    ASSERT_EQ(result->has_value(), c.offered) << c.version;
    if (c.offered) {
      EXPECT_EQ(update_info_json(**result),
                fmt::format(R"({{"version":"{}","notes":"Fixes","date":"2025-06-01 9:05:00.0 +00:00:00"}})", c.version));
    }
  }
}

TEST_F(UpdateFeed, AReleaseWithoutNotesOrDateHasNullsForThem) {
  offer("0.1.2", std::nullopt, std::nullopt);
  const FindResult result = find();
  ASSERT_TRUE(result && *result) << (result ? "no update" : result.error());
  EXPECT_EQ(update_answer_json(*result), R"({"version":"0.1.2","notes":null,"date":null})");
}

TEST_F(UpdateFeed, NoLiveFeedSendsNoRequest) {
  // The feed does hold a newer version, so an empty answer can come from the live switch alone.
  offer("0.1.2");
  settings.live = false;
  const FindResult result = find();
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(*result, std::nullopt);
  EXPECT_TRUE(feed.requests().empty());
}

TEST_F(UpdateFeed, FailedChecksSayWhy) {
  struct Case {
    const char* name;
    std::function<void(UpdateSettings&)> set_up;
    std::string error;
  };
  // A case's set_up changes the copy of the settings it is given, the shared feed's answer, or
  // neither of the two but its endpoint's port. The last two cases are faults of the configuration
  // and are reported without the "couldn't check for updates" opening.
  const Case cases[] = {
      {"server error", [&](UpdateSettings&) { feed.set_feed(500, ""); },
       "couldn't check for updates: the update server answered 500"},
      {"unreadable record", [&](UpdateSettings&) { feed.set_feed(200, "{\"version\":"); },
       "couldn't check for updates: invalid release record: "},
      {"closed port",
       [&](UpdateSettings& s) {
         // Called when the case runs, not when the table is built, so the port is released right
         // before the check tries it.
         s.config.endpoints = {"https://127.0.0.1:" + std::to_string(closed_port()) + "/updates/{{current_version}}"};
       },
       "couldn't check for updates: connect: Connection refused"},
      {"silent server",
       [&](UpdateSettings& s) {
         s.config.endpoints = {feed.base_url() + "/stall"};
         // The short idle limit makes the check give up after 300 ms of silence, so this case
         // costs little time.
         s.platform.feed_limits.idle = std::chrono::milliseconds(300);
       },
       "couldn't check for updates: read: timed out"},
      {"redirect to plain http", [&](UpdateSettings& s) { s.config.endpoints = {feed.base_url() + "/to-plain"}; },
       "couldn't check for updates: redirected to an address that is not HTTPS"},
      {"untrusted authority",
       [&](UpdateSettings& s) {
         // The system's roots stay on, so the check still has authorities to trust, just not the
         // one that signed the feed's certificate.
         s.platform.extra_authority_pem.clear();
         s.platform.system_roots = true;
       },
       "couldn't check for updates: TLS handshake: certificate verify failed: "},
      {"host name not in the certificate",
       [&](UpdateSettings& s) {
         s.config.endpoints = {"https://localhost:" + std::to_string(feed.port()) + "/updates/{{current_version}}"};
       },
       "couldn't check for updates: TLS handshake: certificate verify failed: "},
      {"plain http endpoint",
       [&](UpdateSettings& s) { s.config.endpoints = {"http://127.0.0.1:" + std::to_string(feed.port()) + "/u"}; },
       "invalid update endpoint http://127.0.0.1:" + std::to_string(feed.port()) +
           "/u: unsupported URL scheme: http"},
      {"unusable public key", [&](UpdateSettings& s) { s.config.pubkey = "bm90IGEga2V5"; },
       "invalid update public key: not a minisign public key"},
  };
  for (const Case& c : cases) {
    // A fresh copy keeps one case's settings out of the next. The feed is shared, so it is reset
    // before set_up runs: without that, the 500 of the first case would still be there for later
    // ones. With 204 as the start, a case that breaks nothing succeeds and is caught by the
    // assertion.
    UpdateSettings with = settings;
    feed.set_feed(204, "");
    c.set_up(with);
    const FindResult result = find(with);
    ASSERT_FALSE(result) << c.name;
    EXPECT_EQ(result.error().substr(0, c.error.size()), c.error) << c.name << ": " << result.error();
  }
}

TEST_F(UpdateFeed, FollowsRedirectsToHttpsAddresses) {
  offer("0.1.2");
  settings.config.endpoints = {feed.base_url() + "/moved/updates/{{target}}/{{arch}}/{{current_version}}"};
  const FindResult result = find();
  ASSERT_TRUE(result && *result) << (result ? "no update" : result.error());
  EXPECT_EQ((*result)->version, "0.1.2");
  // The first request on record already has the path without "/moved", with the placeholders
  // filled in.
  EXPECT_EQ(feed.requests().at(0).path, "/updates/linux/x86_64/0.1.1");
}

TEST_F(UpdateFeed, LaterEndpointsAnswerWhenEarlierOnesFail) {
  offer("0.1.2");
  // The dead endpoint goes in front and the working one stays behind it. The refused connection
  // must not end the check or show in its result.
  settings.config.endpoints.insert(settings.config.endpoints.begin(),
                                   "https://127.0.0.1:" + std::to_string(closed_port()) + "/updates");
  const FindResult result = find();
  ASSERT_TRUE(result && *result) << (result ? "no update" : result.error());
  EXPECT_EQ((*result)->version, "0.1.2");
}

// Records what the periodic check does to the tray item and the window, in
// order; both refuse every change, which must not stop the task.
struct Timeline : UpdateMenuItem, WindowEvents {
  // One list for the tray item, the window and the pauses, so their order relative to each other
  // can be compared.
  std::vector<std::string> entries;
  bool set_text(std::string_view text) override {
    entries.push_back("text " + std::string(text));
    return false;
  }
  bool set_enabled(bool enabled) override {
    entries.push_back(enabled ? "enabled" : "disabled");
    return false;
  }
  bool emit(std::string_view name, std::string payload) override {
    entries.push_back("event " + std::string(name) + " " + payload);
    return false;
  }
};

TEST_F(UpdateFeed, PeriodicCheckDrivesTheTrayItemAndTellsTheWindow) {
  testing::LogCapture logs;
  // One object plays both the tray item and the window, and is passed twice below.
  auto timeline = std::make_shared<Timeline>();
  offer("0.1.2");
  // Between checks the feed changes: first it fails, then it offers nothing.
  std::vector<std::function<void()>> next_feed{[&] { feed.set_feed(500, ""); }, [&] { feed.set_feed(204, ""); }};
  std::size_t pauses = 0;
  // Stands in for the six-hour wait. The first pause switches the feed to 500, the second to 204,
  // and the third finds no change left and returns false, which ends the task. That makes three
  // checks and three pauses without waiting.
  UpdatePause pause = [&](std::chrono::seconds duration) -> boost::asio::awaitable<bool> {
    // Noted before the end is decided, so the last pause is in the list too. The 21600 seconds
    // expected below are six hours.
    timeline->entries.push_back("pause " + std::to_string(duration.count()));
    if (pauses == next_feed.size()) co_return false;
    next_feed[pauses++]();
    co_return true;
  };
  testing::run_coroutine([&](boost::asio::io_context&) -> boost::asio::awaitable<void> {
    co_await check_updates_periodically(settings, timeline, timeline, pause);
  }, std::chrono::seconds(120));

  const std::vector<std::string> expected{
      "text Install update 0.1.2",
      "enabled",
      R"(event update {"version":"0.1.2","notes":"Fixes","date":"2025-06-01 9:05:00.0 +00:00:00"})",
      "pause 21600",
      // The failed check leaves the item alone.
      "pause 21600",
      "text Tarn is up to date",
      "disabled",
      "pause 21600",
  };
  EXPECT_EQ(timeline->entries, expected);
  // The failed check leaves one message, and the full line below pins its level to DEBUG.
  EXPECT_EQ(logs.messages("tarn_desktop"),
            std::vector<std::string>{"update check: couldn't check for updates: the update server answered 500"});
  EXPECT_EQ(logs.lines(), std::vector<std::string>{
                              "DEBUG tarn_desktop: update check: couldn't check for updates: the update server answered 500"});
  // One request for each check: the offer, the 500 and the 204.
  EXPECT_EQ(feed.requests().size(), 3u);
}

TEST_F(UpdateFeed, TimerPauseEndsTheTaskWhenCancelled) {
  auto timeline = std::make_shared<Timeline>();
  feed.set_feed(204, "");
  // The test runs its own io_context because it has to stop in the middle of the wait and cancel
  // from outside.
  boost::asio::io_context io;
  boost::asio::cancellation_signal stop;
  bool ended = false;
  // No pause is passed, so the task uses its built-in timer. The slot must be bound to the
  // completion handler for the signal to reach the coroutine.
  boost::asio::co_spawn(io, check_updates_periodically(settings, timeline, timeline),
                        boost::asio::bind_cancellation_slot(stop.slot(), [&](std::exception_ptr) { ended = true; }));
  // Runs the first check to its end and into the six-hour wait.
  while (timeline->entries.size() < 2) ASSERT_EQ(io.run_one_for(std::chrono::seconds(90)), 1u);
  // A coroutine started with co_spawn reacts to terminal cancellation by default, and not to the
  // milder kinds.
  stop.emit(boost::asio::cancellation_type::terminal);
  // Returns early once no work is left. Five seconds is far below the six-hour wait, so the task
  // can end in that time only by the cancellation.
  io.run_for(std::chrono::seconds(5));
  EXPECT_TRUE(ended);
  // Still the two entries of the first check: the cancelled wait did not lead into another one.
  EXPECT_EQ(timeline->entries, (std::vector<std::string>{"text Tarn is up to date", "disabled"}));
}

}  // namespace
}  // namespace tarn::desktop::update
