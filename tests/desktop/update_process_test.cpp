// Updates on the built program against a test feed: the tray's "update" item
// and the window's "update" event, the tray's install postponed in champion
// select and reported when the package is refused, and a good package
// started before the program ends with exit code 0.
#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "desktop/support/champ_select_client.hpp"
#include "desktop/support/tarn_process.hpp"
#include "desktop/update/update_fixtures.hpp"
#include "support/league_fixtures.hpp"

// Only a build with the test hooks reads a test's feed and has the control socket.
#ifndef TARN_NO_TEST_HOOKS

namespace tarn::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Json = nlohmann::json;

constexpr auto kPatience = 60s;  // a loaded machine under the sanitizers

std::string read_if_there(const fs::path& path) {
  std::error_code error;
  return fs::exists(path, error) ? read_file(path) : std::string();
}

// A release feed offering 0.1.2 and the program started against it, with a
// paired device so that no first-run window gets in the way.
class UpdateProcess : public ::testing::Test {
 protected:
  UpdateProcess() { write_file(authority_file_, authority_.root_pem()); }

  TarnOptions options() {
    TarnOptions options = on_display(display_);
    options.paired_devices = 1;
    options.environment["TARN_TEST_UPDATE_ENDPOINT"] = feed_.endpoint();
    options.environment["TARN_TEST_UPDATE_PUBKEY"] = key_.config_pubkey();
    options.environment["TARN_TEST_UPDATE_CA"] = authority_file_.string();
    return options;
  }

  void offer(const std::string& package, const std::string& signature) {
    feed_.set_package(package);
    feed_.set_feed(200, release_record("0.1.2", feed_.base_url() + "/package", signature));
  }

  // Waits until the tray's update item reads "Install update 0.1.2", enabled.
  static bool wait_offered(TarnProcess& tarn) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (std::chrono::steady_clock::now() < deadline) {
      const auto tray = tarn.control_ok({{"op", "tray_items"}, {"tray", "tarn"}});
      for (const auto& item : tray["items"]) {
        if (item["id"] == "update" && item["label"] == "Install update 0.1.2" && item["enabled"] == true) return true;
      }
      std::this_thread::sleep_for(100ms);
    }
    return false;
  }

  // Waits until the program's status shows the League client in `phase`.
  static bool wait_phase(TarnProcess& tarn, const std::string& phase) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (std::chrono::steady_clock::now() < deadline) {
      const auto answer = tarn.control_ok({{"op", "invoke"}, {"name", "status"}})["answer"].get<std::string>();
      if (Json::parse(answer)["phase"] == phase) return true;
      std::this_thread::sleep_for(100ms);
    }
    return false;
  }

  // The first event named `name` from `since` on, waiting for it.
  static Json next_event(TarnProcess& tarn, std::size_t& since, const std::string& name) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (std::chrono::steady_clock::now() < deadline) {
      const auto got = tarn.control_ok({{"op", "wait_events"}, {"since", since}, {"count", 1}, {"timeout_ms", 5000}});
      since = got["next"].get<std::size_t>();
      for (const auto& event : got["events"]) {
        if (event["event"] == name) return event["payload"];
      }
    }
    ADD_FAILURE() << "no event " << name;
    return Json("(none)");
  }

  TempDirectory directory_{"tarn-update-process-"};
  fs::path authority_file_ = directory_.path() / "authority.pem";
  TestAuthority authority_;
  FeedServer feed_{authority_};
  MinisignKey key_{directory_.path() / "key"};
  MinisignKey other_key_{directory_.path() / "other-key"};
  VirtualDisplay display_;
};

TEST_F(UpdateProcess, TheOfferReachesTrayAndWindowAndABusyClientPostponesTheInstallUntilItFailsLater) {
  ChampSelectClient client;
  // Signed by a key the program does not trust.
  const std::string package = "#!/bin/sh\nexit 0\n";
  offer(package, other_key_.sign(package));

  TarnOptions with_league = options();
  client.point(with_league);
  TarnProcess tarn(with_league);
  ASSERT_TRUE(tarn.wait_serving()) << tarn.process().output() << tarn.process().errors();

  ASSERT_TRUE(wait_offered(tarn)) << tarn.process().output();
  std::size_t since = 0;
  // The control socket reads the payload back as JSON: its key order is the unit tests' concern.
  EXPECT_EQ(next_event(tarn, since, "update"),
            Json::parse(R"({"version":"0.1.2","notes":"Fixes","date":"2025-06-01 9:05:00.0 +00:00:00"})"));
  const auto status = Json::parse(tarn.control_ok({{"op", "invoke"}, {"name", "status"}})["answer"].get<std::string>());
  EXPECT_EQ(status["updates_live"], true);

  // Champion select: postponed, the window shown, nothing downloaded.
  ASSERT_TRUE(wait_phase(tarn, "ChampSelect"));
  tarn.control_ok({{"op", "choose_tray_item"}, {"tray", "tarn"}, {"item", "update"}});
  EXPECT_TRUE(next_event(tarn, since, "update-postponed").is_null());
  EXPECT_TRUE(tarn.process().wait_for_output(
      "INFO tarn_desktop: not updating: the client is busy phase=ChampSelect", kPatience));
  EXPECT_TRUE(tarn.wait_mapped(true, kPatience));
  for (const auto& request : feed_.requests()) EXPECT_NE(request.path, "/package");

  // Back in the lobby the install runs and the refused package is reported.
  client.league.update("/lol-gameflow/v1/gameflow-phase", league::gameflow_phase("Lobby"));
  ASSERT_TRUE(wait_phase(tarn, "Lobby"));
  tarn.control_ok({{"op", "choose_tray_item"}, {"tray", "tarn"}, {"item", "update"}});
  const Json failed = next_event(tarn, since, "update-failed");
  ASSERT_TRUE(failed.is_string()) << failed.dump();
  EXPECT_TRUE(failed.get<std::string>().starts_with("update failed: ")) << failed.dump();
  EXPECT_TRUE(tarn.process().wait_for_output("WARN tarn_desktop: update failed: update failed: ", kPatience))
      << tarn.process().output();
  EXPECT_FALSE(tarn.process().wait_exit(0ms).has_value()) << "the program goes on";
}

TEST_F(UpdateProcess, AGoodPackageIsStartedAndTheProgramEndsWithZero) {
  const fs::path marker = directory_.path() / "installer-ran";
  const std::string package = "#!/bin/sh\nprintf '%s ' \"$@\" > '" + marker.string() + "'\n";
  offer(package, key_.sign(package));
  TarnProcess tarn(options());
  ASSERT_TRUE(tarn.wait_serving()) << tarn.process().output() << tarn.process().errors();
  ASSERT_TRUE(wait_offered(tarn)) << tarn.process().output();

  try {
    tarn.control_ok({{"op", "choose_tray_item"}, {"tray", "tarn"}, {"item", "update"}});
  } catch (const std::runtime_error&) {
    // The program may end before it answers.
  }
  const auto code = tarn.process().wait_exit(kPatience);
  std::string seen;
  for (const auto& request : feed_.requests()) seen += request.path + " ";
  ASSERT_TRUE(code.has_value()) << "feed saw: " << seen << "\n" << tarn.process().output() << tarn.process().errors();
  EXPECT_EQ(*code, 0) << tarn.process().output() << tarn.process().errors();
  // The installer runs on after the program: wait for its mark.
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (read_if_there(marker).empty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_EQ(read_if_there(marker), "--install-mode passive ");
}

}  // namespace
}  // namespace tarn::testing

#endif  // TARN_NO_TEST_HOOKS
