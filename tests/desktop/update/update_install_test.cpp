// Installs against a real HTTPS feed: what is written, what is started, and
// what a refused package leaves behind (nothing).
#include "desktop/app/update/update_install.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>

#include <gtest/gtest.h>

#include "desktop/update/update_fixtures.hpp"
#include "support/async_run.hpp"
#include "support/log_capture.hpp"

namespace tarn::desktop::update {
namespace {

namespace fs = std::filesystem;
using InstallResult = Result<void, std::string>;

// The page's events, as JSON text by name.
struct RecordedEvents : WindowEvents {
  std::vector<std::pair<std::string, std::string>> sent;
  bool emit(std::string_view name, std::string payload) override {
    sent.emplace_back(std::string(name), std::move(payload));
    return true;
  }
};

// Lists one level only, in no particular order, and throws when the directory does not exist.
std::vector<fs::path> entries_of(const fs::path& directory) {
  std::vector<fs::path> entries;
  for (const auto& entry : fs::directory_iterator(directory)) entries.push_back(entry.path());
  return entries;
}

class UpdateInstall : public ::testing::Test {
 protected:
  void SetUp() override {
    // Made up front so that entries_of can list it even after an install that wrote nothing.
    fs::create_directories(downloads);
    // A pipe rather than a file: the package's shell blocks on opening it until a reader comes,
    // and its end is seen as end of file.
    ASSERT_EQ(::mkfifo(marker.c_str(), 0600), 0);
    // The package writes its arguments into the marker pipe.
    package = "#!/bin/sh\nprintf '%s ' \"$@\" > '" + marker.string() + "'\n";
    installation.settings = testing::feed_settings(feed, authority, key, downloads);
    // Records the code instead of ending the process, which here would be the test itself.
    installation.end_process = [this](int code) { exit_codes.push_back(code); };
  }

  // A package started by mistake waits to open the marker pipe; a reader
  // that comes and goes lets it end rather than outlive the test.
  void TearDown() override {
    // Without O_NONBLOCK this open would itself wait for a writer, and in most tests none comes.
    const int fd = ::open(marker.c_str(), O_RDONLY | O_NONBLOCK);
    if (fd >= 0) ::close(fd);
  }

  // Offers 0.1.2 with `served` as its package and `signature` as its signature.
  void offer(const std::string& served, const std::string& signature) {
    feed.set_package(served);
    feed.set_feed(200, testing::release_record("0.1.2", feed.base_url() + "/package", signature));
  }

  InstallResult install() {
    // Starts as a failure, so a run that never reaches the assignment cannot pass for a successful
    // install.
    InstallResult result = std::string("not run");
    testing::run_coroutine([&](boost::asio::io_context&) -> boost::asio::awaitable<void> {
      result = co_await install_update(installation);
    }, std::chrono::seconds(90));
    return result;
  }

  // What the started package wrote into the marker pipe, waiting at most 60 s.
  std::string marker_text() const {
    const int fd = ::open(marker.c_str(), O_RDONLY | O_NONBLOCK);
    std::string text;
    pollfd ready{fd, POLLIN, 0};
    // The open above returns before the package has opened its end, so poll does the waiting.
    // Reading goes on until the writer closes the pipe and read gives 0, which collects text that
    // arrives in pieces.
    while (::poll(&ready, 1, 60000) == 1) {
      char buffer[256];
      const ssize_t read = ::read(fd, buffer, sizeof buffer);
      if (read <= 0) break;
      text.append(buffer, static_cast<std::size_t>(read));
    }
    ::close(fd);
    return text;
  }

  // The order of the members matters: the paths and keys are built from the directory, and the
  // feed from the authority. Destruction runs backwards, so the directory outlives whatever uses
  // it.
  testing::TempDirectory directory{"tarn-update-install-"};
  fs::path downloads = directory.path() / "downloads";
  fs::path marker = directory.path() / "marker";
  testing::TestAuthority authority;
  testing::FeedServer feed{authority};
  testing::MinisignKey key{directory.path() / "key"};
  testing::MinisignKey other_key{directory.path() / "other-key"};
  std::string package;
  Installation installation;
  std::vector<int> exit_codes;
};

TEST_F(UpdateInstall, AGoodPackageIsWrittenPrivatelyStartedAndTheProcessEnds) {
  offer(package, key.sign(package));
  const InstallResult result = install();
  ASSERT_TRUE(result) << result.error();
  // The shell's printf reuses its format for each argument, hence the space at the end. Reading
  // the pipe also lets the waiting package finish.
  EXPECT_EQ(marker_text(), "--install-mode passive ");
  EXPECT_EQ(exit_codes, std::vector<int>{0});

  const auto written = entries_of(downloads);
  ASSERT_EQ(written.size(), 1u);
  EXPECT_TRUE(written[0].filename().string().starts_with("tarn-update-"));
  // An exact comparison with 0700: a single permission for the group or others fails it. The
  // installer below needs the execute bit to be started at all.
  EXPECT_EQ(fs::status(written[0]).permissions(), fs::perms::owner_all);
  EXPECT_EQ(entries_of(written[0]), std::vector<fs::path>{written[0] / "tarn-installer.run"});
  EXPECT_EQ(fs::status(written[0] / "tarn-installer.run").permissions(), fs::perms::owner_all);
  EXPECT_EQ(testing::read_file(written[0] / "tarn-installer.run"), package);

  const auto requests = feed.requests();
  // The first request is the check for an update, the second the download.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].path, "/package");
  EXPECT_EQ(requests[1].accept, "application/octet-stream");
}

TEST_F(UpdateInstall, TheProcessEndsWithExitCodeZeroOnceTheInstallerRuns) {
  // The feed server already has a thread, and a plain fork would leave it out of the child. In
  // this style the child starts the test program afresh and runs SetUp again, with its own feed
  // and directory.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The ending skips every destructor: the child's package removes the
  // child's own directory.
  const std::string cleaning = "#!/bin/sh\nrm -rf '" + directory.path().string() + "'\n";
  offer(cleaning, key.sign(cleaning));
  // A fresh Installation carries the real ending; it replaces the recorder from SetUp. If
  // install() returned instead of ending the child, the expectation would fail.
  installation.end_process = Installation().end_process;
  EXPECT_EXIT(install(), ::testing::ExitedWithCode(0), "");
}

TEST_F(UpdateInstall, ARefusedPackageIsNeitherWrittenNorStarted) {
  const std::string signature = key.sign(package);
  std::string edited_comment = signature;
  // The edit relies on the default comment of sign(), whose nine characters it replaces. The
  // package and its own signature stay intact, so only the check of the trusted comment can refuse
  // this case.
  edited_comment.replace(edited_comment.find("tarn test"), 9, "tarn 0.9.9");
  // Correctly signed below, so it passes the signature checks and is refused for its content.
  const std::string no_installer = "plain bytes";

  struct Case {
    const char* name;
    std::string served;
    std::string signature;
    std::string error;
  };
  const Case cases[] = {
      {"tampered package", package + "rm -rf /\n", signature, "update failed: the package's signature does not verify"},
      {"another key", package, other_key.sign(package), "update failed: the package was signed with another key ("},
      {"edited trusted comment", package, edited_comment,
       "update failed: the trusted comment's signature does not verify"},
      {"signed, but no installer", no_installer, key.sign(no_installer),
       "update failed: the package is not an installer this system can start"},
  };
  for (const Case& c : cases) {
    offer(c.served, c.signature);
    const InstallResult result = install();
    ASSERT_FALSE(result) << c.name;
    // Only the start is compared, since the message about another key goes on after the bracket.
    EXPECT_EQ(result.error().substr(0, c.error.size()), c.error) << c.name << ": " << result.error();
    EXPECT_TRUE(entries_of(downloads).empty()) << c.name;
  }
  EXPECT_TRUE(exit_codes.empty());
  // A failed install leaves the way open for the next.
  EXPECT_TRUE(installation.gate->try_enter());
}

TEST_F(UpdateInstall, TheCheckBeforeTheDownloadCanFail) {
  struct Case {
    int status;
    std::string error;
  };
  // The install asks the feed even when it is not live.
  installation.settings.live = false;
  // 204 is the feed's answer for no update, and any other failure to check has its own wording.
  // Neither message starts with "update failed".
  for (const Case& c : {Case{204, "Tarn is already up to date"},
                        Case{500, "couldn't check for updates: the update server answered 500"}}) {
    feed.set_feed(c.status, "");
    const InstallResult result = install();
    ASSERT_FALSE(result) << c.status;
    EXPECT_EQ(result.error(), c.error);
  }
  // One feed request for each case and none for a package.
  EXPECT_EQ(feed.requests().size(), 2u);
  EXPECT_TRUE(entries_of(downloads).empty());
}

TEST_F(UpdateInstall, OnlyOneInstallRunsAtATime) {
  offer(package, key.sign(package));
  // The gate is never left in this test, so even a correctly signed package has to be refused.
  ASSERT_TRUE(installation.gate->try_enter());  // an install in progress
  const InstallResult result = install();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "update failed: an update is already being installed");
  EXPECT_TRUE(entries_of(downloads).empty());
  EXPECT_TRUE(exit_codes.empty());
}

TEST_F(UpdateInstall, TheTrayInstallReportsItsFailureToTheLogAndTheWindow) {
  struct Case {
    // A function, so that each case sets the feed just before its own run; set while the table is
    // built, the last offer would hold for both cases.
    std::function<void()> set_up;
    std::string error;
  };
  const Case cases[] = {
      {[&] { feed.set_feed(204, ""); }, "Tarn is already up to date"},
      {[&] { offer(package + "#", key.sign(package)); }, "update failed: the package's signature does not verify"},
  };
  for (const Case& c : cases) {
    testing::LogCapture logs;
    auto events = std::make_shared<RecordedEvents>();
    c.set_up();
    testing::run_coroutine([&](boost::asio::io_context&) -> boost::asio::awaitable<void> {
      co_await run_tray_install(installation, events);
    }, std::chrono::seconds(90));
    // The log line puts its own "update failed: " before the error, so the second case carries
    // these words twice.
    EXPECT_EQ(logs.lines(), std::vector<std::string>{"WARN tarn_desktop: update failed: " + c.error});
    ASSERT_EQ(events->sent.size(), 1u);
    EXPECT_EQ(events->sent[0].first, "update-failed");
    // The payload is JSON text, so the message arrives as a quoted string. These messages hold
    // nothing that JSON would escape.
    EXPECT_EQ(events->sent[0].second, "\"" + c.error + "\"");
  }
  EXPECT_TRUE(exit_codes.empty());
}

TEST(TrayInstall, WaitsWhileTheLeagueClientIsBusy) {
  const std::set<core::Phase> busy{core::Phase::ReadyCheck, core::Phase::ChampSelect, core::Phase::GameStart,
                                   core::Phase::InProgress, core::Phase::Reconnect};
  std::vector<std::optional<core::Phase>> phases{std::nullopt};
  // Walks the values from 0 to Unknown, which must stay the last one. A phase added before it is
  // tested too, and is expected to start the install unless it joins the busy set above.
  for (int ordinal = 0; ordinal <= static_cast<int>(core::Phase::Unknown); ++ordinal) {
    phases.push_back(static_cast<core::Phase>(ordinal));
  }
  for (const auto& phase : phases) {
    const std::string name = phase ? std::string(core::phase_name(*phase)) : "no registered state";
    testing::LogCapture logs;
    auto events = std::make_shared<RecordedEvents>();
    int shown = 0;
    int started = 0;
    const TrayInstallHooks hooks{[&] { ++shown; }, [&] { ++started; }, events};
    // Without a phase the client does not count as busy, so the install starts.
    const bool is_busy = phase && busy.contains(*phase);
    EXPECT_EQ(phase && is_busy_phase(*phase), is_busy) << name;

    const TrayInstallOutcome outcome = install_from_tray(phase, hooks);
    if (is_busy) {
      EXPECT_EQ(outcome, TrayInstallOutcome::Postponed) << name;
      EXPECT_EQ(logs.lines(),
                std::vector<std::string>{"INFO tarn_desktop: not updating: the client is busy phase=" + name});
      EXPECT_EQ(shown, 1) << name;
      // The postponed event carries no data: its payload is the JSON text null.
      EXPECT_EQ(events->sent, (std::vector<std::pair<std::string, std::string>>{{"update-postponed", "null"}}));
      EXPECT_EQ(started, 0) << name;
    } else {
      EXPECT_EQ(outcome, TrayInstallOutcome::Started) << name;
      EXPECT_TRUE(logs.lines().empty()) << name;
      EXPECT_EQ(shown, 0) << name;
      EXPECT_TRUE(events->sent.empty()) << name;
      EXPECT_EQ(started, 1) << name;
    }
  }
}

}  // namespace
}  // namespace tarn::desktop::update
