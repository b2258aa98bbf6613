// The desktop's update wiring: the settings the running program reads, and
// the window's two update commands against a live HTTPS feed.
#include "desktop/app/updates.hpp"

#include <map>

#include <gtest/gtest.h>

#include "desktop/app/config.hpp"
#include "desktop/app/window_commands.hpp"
#include "desktop/framework/app.hpp"
#include "desktop/update/update_fixtures.hpp"
#include "support/temp_directory.hpp"

namespace tarn::desktop {
namespace {

namespace fs = std::filesystem;
using framework::App;
using framework::Caller;
using framework::CommandAnswer;

// Throws instead of asserting because it returns a value and is also called from a fixture's
// constructor, where a fatal assertion can't be used.
framework::Context test_context() {
  auto context = framework::make_context(tarn_config(), {}, nullptr, nullptr, {});
  if (!context) throw std::runtime_error(context.error().message);
  return std::move(*context);
}

// The returned function owns its copy of the map, so it can outlive the caller's. A name that
// isn't in the map reads as an unset variable.
Environment environment_of(std::map<std::string, std::string> values) {
  return [values = std::move(values)](const char* name) -> std::optional<std::string> {
    const auto found = values.find(name);
    if (found == values.end()) return std::nullopt;
    return found->second;
  };
}

#ifdef TARN_NO_TEST_HOOKS
constexpr bool kTestHooks = false;
#else
// A constant rather than more preprocessor branches, so both halves of the test below are compiled
// in either build.
constexpr bool kTestHooks = true;
#endif

// The settings are read three times from one app: with no variables, with all three test
// variables, and with an endpoint on the placeholder host. Only the second can be live, and only
// where the test hooks are built in.
TEST(DesktopUpdateSettings, TheConfiguredPlaceholderFeedIsNotLiveAndATestBuildMayNameItsOwn) {
  App app(test_context(), nullptr, nullptr);
  const auto configured = desktop_update_settings(app, environment_of({}));
  EXPECT_FALSE(configured.live);
  ASSERT_EQ(configured.config.endpoints.size(), 1u);
  EXPECT_NE(configured.config.endpoints[0].find(kPlaceholderUpdateHost), std::string::npos);
  EXPECT_EQ(configured.platform.current_version, "0.1.1");
  EXPECT_FALSE(configured.config.pubkey.empty());

  testing::TempDirectory directory{"tarn-update-settings-"};
  // The variable holds the file's path, while the settings must carry its text unchanged, line
  // ends included.
  testing::write_file(directory.path() / "ca.pem", "-----BEGIN CERTIFICATE-----\nstand-in\n");
  const auto named = desktop_update_settings(
      app, environment_of({{"TARN_TEST_UPDATE_ENDPOINT", "https://127.0.0.1:9/updates/{{target}}"},
                           {"TARN_TEST_UPDATE_PUBKEY", "a-key"},
                           {"TARN_TEST_UPDATE_CA", (directory.path() / "ca.pem").string()}}));
  if (kTestHooks) {
    EXPECT_TRUE(named.live);
    EXPECT_EQ(named.config.endpoints, std::vector<std::string>{"https://127.0.0.1:9/updates/{{target}}"});
    EXPECT_EQ(named.config.pubkey, "a-key");
    EXPECT_EQ(named.platform.extra_authority_pem, "-----BEGIN CERTIFICATE-----\nstand-in\n");
    // Naming another feed replaces the endpoint, key and authority but leaves the package limits
    // as configured.
    EXPECT_EQ(named.platform.package_limits.connect, configured.platform.package_limits.connect);
    EXPECT_EQ(named.platform.package_limits.max_body, configured.platform.package_limits.max_body);
  } else {
    EXPECT_EQ(named.live, configured.live) << "only a test build reads the variables";
    EXPECT_EQ(named.config.endpoints, configured.config.endpoints);
  }

  // Holds in both builds: with the hooks the host itself is refused as live, and without them the
  // variable is ignored and the configured feed isn't live either.
  const auto placeholder_named = desktop_update_settings(
      app, environment_of({{"TARN_TEST_UPDATE_ENDPOINT", "https://updates.tarn.invalid/updates/x"}}));
  EXPECT_FALSE(placeholder_named.live) << "the placeholder host is never live";
}

// An application with the window commands and updates registered against a
// test feed offering 0.1.2; the process's ending is recorded.
class UpdateCommands : public ::testing::Test {
 protected:
  // The body uses the feed, authority, key and download directory, which are members declared
  // below and so already built. authority_ has to stay declared before feed_, which is constructed
  // from it.
  UpdateCommands() : app_(test_context(), dispatch_window_command, nullptr) {
    // Created up front because is_empty(), used below to show that nothing was written, throws for
    // a path that doesn't exist.
    fs::create_directories(downloads_);
    DesktopUpdates updates;
    updates.installation.settings = testing::feed_settings(feed_, authority_, key_, downloads_);
    // Records the exit code instead of ending the process, which would take the whole test run
    // with it.
    updates.installation.end_process = [this](int code) { exit_codes_.push_back(code); };
    app_.manage(std::move(updates));
  }

  // Runs the command as the framework's pool would and gives "=answer" or "!error".
  std::string run(const std::string& name) {
    // Dispatches directly and runs the returned job on this thread, so the answer is complete when
    // run() returns. A command that answers at once gives a text that matches no expected answer.
    auto outcome = dispatch_window_command(app_, name, "{}", Caller{"main", "tarn://localhost"});
    if (!std::holds_alternative<framework::AsyncCommand>(outcome)) return "(answered at once)";
    const CommandAnswer answer = std::get<framework::AsyncCommand>(outcome).run();
    return answer ? "=" + *answer : "!" + answer.error().message;
  }

  testing::TempDirectory directory_{"tarn-update-commands-"};
  fs::path downloads_ = directory_.path() / "downloads";
  testing::TestAuthority authority_;
  testing::FeedServer feed_{authority_};
  testing::MinisignKey key_{directory_.path() / "key"};
  testing::MinisignKey other_key_{directory_.path() / "other-key"};
  App app_;
  std::vector<int> exit_codes_;
};

TEST_F(UpdateCommands, CheckAnswersTheFeedsNewerReleaseAndNothingElseHappens) {
  EXPECT_EQ(run("check_update"), "=null") << "204: nothing newer";
  // The signature covers "x" and not a package, yet the check still answers, because it reports
  // the release without fetching what the release points to.
  feed_.set_feed(200, testing::release_record("0.1.2", feed_.base_url() + "/package", key_.sign("x")));
  EXPECT_EQ(run("check_update"),
            R"(={"version":"0.1.2","notes":"Fixes","date":"2025-06-01 9:05:00.0 +00:00:00"})");
  feed_.set_feed(500, "down");
  EXPECT_TRUE(run("check_update").starts_with("!couldn't check for updates: ")) << run("check_update");
  EXPECT_TRUE(exit_codes_.empty());
  // The feed keeps every request, so this covers all the checks above, including the failed one.
  for (const auto& request : feed_.requests()) EXPECT_NE(request.path, "/package");
}

// The other key signs exactly the bytes that are served, so the signer is the only thing wrong.
// The settings were built with key_, so the install must stop before it writes the file or ends
// the process.
TEST_F(UpdateCommands, InstallRefusesAPackageSignedByAnotherKeyAndTheProcessGoesOn) {
  const std::string package = "#!/bin/sh\nexit 0\n";
  feed_.set_package(package);
  feed_.set_feed(200, testing::release_record("0.1.2", feed_.base_url() + "/package", other_key_.sign(package)));
  const std::string answer = run("install_update");
  EXPECT_TRUE(answer.starts_with("!update failed: ")) << answer;
  EXPECT_TRUE(exit_codes_.empty());
  EXPECT_TRUE(fs::is_empty(downloads_)) << "nothing written";

  // With nothing newer, installing is an error, whereas check_update answers null for the same
  // reply.
  feed_.set_feed(204, "");
  EXPECT_EQ(run("install_update"), "!Tarn is already up to date");
}

}  // namespace
}  // namespace tarn::desktop
