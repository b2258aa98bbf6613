/*
 * Runs the window's commands against a real device server on loopback and compares the exact text
 * the page would get. Most calls go through App::invoke, which reaches dispatch_window_command,
 * which in turn reads the DesktopState registered with the app. That state joins the running
 * server with a watch on the core's view, so tests change the outcome through server_ or publish()
 * and then call again. A test must call register_state() first unless it is about the state being
 * absent.
 */
#include "desktop/app/window_commands.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include <boost/asio/ip/address.hpp>
#include <boost/asio/thread_pool.hpp>
#include <gtest/gtest.h>

#include "assets/asset_cache.hpp"
#include "common/json.hpp"
#include "desktop/app/config.hpp"
#include "desktop/app/desktop_state.hpp"
#include "desktop/framework/app.hpp"
#include "support/temp_directory.hpp"
#include "support/test_device.hpp"

namespace tarn::desktop {
namespace {

using framework::App;
using framework::Caller;
using framework::CommandAnswer;

framework::Context test_context() {
  auto config = tarn_config();
  auto context = framework::make_context(config, {}, nullptr, nullptr, {});
  if (!context) throw std::runtime_error(context.error().message);
  return std::move(*context);
}

// A device server of its own on loopback, a stand-in for the core's view and
// an application with the window commands; the state is registered on demand.
class WindowCommands : public ::testing::Test {
 protected:
  // Builds everything but the state. Each step that can fail throws, so a broken setup shows up as
  // a failed test instead of a null server later on.
  WindowCommands() : app_(test_context(), dispatch_window_command, nullptr) {
    auto store = server::DeviceStore::open(dir_.path() / "devices.json");
    if (!store) throw std::runtime_error(store.error().message);
    server::ServerConfig config;
    config.desktop_name = "Test Desktop";
    // Port 0 lets the system pick a free port, so runs side by side don't collide. The tests
    // therefore ask server_ for its address.
    config.port = 0;
    config.bind = boost::asio::ip::make_address("127.0.0.1");
    assets::AssetCache cache(assets::DiskCache(dir_.path() / "assets", pool_.get_executor()));
    auto started = server::start_server(std::move(config), std::move(*store), nullptr, std::move(cache));
    if (!started) throw std::runtime_error(started.error().message);
    server_ = std::make_shared<server::RunningServer>(std::move(*started));
  }
  // The server goes first because its asset cache was given the pool's executor; join() then waits
  // for whatever work is still in the pool.
  ~WindowCommands() override {
    server_->stop_server();
    pool_.join();
  }

  // The app gets a share of the server and its own receiver on the view, so later calls to
  // publish() are seen without registering again.
  void register_state() {
    app_.manage(DesktopState{std::make_unique<Runtime>(1, 1), server_, view_.subscribe()});
  }

  // "=answer" or "!error", as the page would receive it.
  std::string call(const std::string& name, const std::string& args = "{}") {
    // Filled in by the callback and read as soon as invoke() returns, so this helper suits
    // commands that answer at once. The update commands are dispatched by hand in the last test
    // for that reason.
    std::optional<CommandAnswer> got;
    app_.invoke(name, args, Caller{"main", "tarn://localhost"}, [&](CommandAnswer answer) { got = answer; });
    if (!got) return "(no answer)";
    return *got ? "=" + **got : "!" + got->error().message;
  }

  // Puts the device straight into the store under a fresh key, without going through a pairing
  // code.
  server::Device add_device(const std::string& name) {
    auto added = server_->tarn()->devices->add_device(testing::new_device_key().public_key, name);
    if (!added) throw std::runtime_error(added.error().message);
    return *added;
  }

  void publish(core::State state) { view_.send(std::make_shared<const core::State>(std::move(state))); }

  testing::TempDirectory dir_{"tarn-commands-"};
  boost::asio::thread_pool pool_{1};
  std::shared_ptr<server::RunningServer> server_;
  WatchSender<core::State> view_{std::make_shared<const core::State>()};
  App app_;
};

TEST_F(WindowCommands, StatusHasElevenKeysInOrderWithNulls) {
  register_state();
  // The first four keys are built from the app's own version, configuration and address, so a
  // version bump doesn't break the test. ios_url is null throughout.
  const std::string head = R"(={"version":")" + app_.context().package_version.to_string() +
                           R"(","ios_url":null,"updates_live":)" +
                           (updates_live(app_.context().config) ? "true" : "false") + R"(,"url":")" +
                           server_->lan_url() + R"(",)";

  // No League client and no device.
  EXPECT_EQ(call("status"), head + R"("league":"waiting","game_version":null,"region":null,"phase":"None",)"
                                   R"("devices":[],"sessions":0,"pairing":{"kind":"idle"}})");

  // Connected, its game version not known yet; the phase whatever the connection.
  core::State connected;
  // The missing third value is the game version. It must show as null while the league already
  // reads connected, since the two are known at different times.
  connected.connection.client = core::ConnectedClient{"en_US", "EUW", std::nullopt};
  connected.phase = core::Phase::ChampSelect;
  publish(connected);
  const auto first = add_device("Phone \"A\"");
  const auto second = add_device("Tablet");
  // Only the second device is touched, so one answer covers both a null last_seen and a real one.
  // Devices are listed in the order they were added, which is why index 1 is the tablet.
  server_->tarn()->devices->touch(second.id);
  const auto seen = server_->list_devices()[1].last_seen;
  ASSERT_TRUE(seen.has_value());
  EXPECT_EQ(call("status"),
            head + R"("league":"connected","game_version":null,"region":"EUW","phase":"ChampSelect","devices":[)" +
                R"({"id":")" + first.id + R"(","name":"Phone \"A\"","paired_at":)" +
                std::to_string(first.paired_at) + R"(,"last_seen":null},)" + R"({"id":")" + second.id +
                R"(","name":"Tablet","paired_at":)" + std::to_string(second.paired_at) +
                R"(,"last_seen":)" + std::to_string(*seen) + R"(}],"sessions":0,"pairing":{"kind":"idle"}})");

  // A shown code appears as waiting with its whole seconds.
  connected.connection.client->game_version = "14.1.1";
  connected.phase = core::Phase::Unknown;
  publish(connected);
  const auto code = server_->open_pairing()->code;
  const auto status = call("status");
  EXPECT_NE(status.find(R"("league":"connected","game_version":"14.1.1","region":"EUW","phase":"Unknown",)"),
            std::string::npos);
  // Allows 119 as well as 120, because a moment passes between opening the code and asking for the
  // status.
  EXPECT_TRUE(std::regex_search(status, std::regex(R"("pairing":\{"kind":"waiting","code":")" + code +
                                                   R"(","seconds_left":1(19|20)\}\}$)")))
      << status;
}

TEST_F(WindowCommands, PairingOpensReplacesAndCancels) {
  register_state();
  const auto first = call("start_pairing");
  const auto second = call("start_pairing");
  ASSERT_TRUE(std::regex_match(first, std::regex(R"(=\{"code":"\d{6}","url":"[^"]+","seconds_left":120,"qr_svg":".*"\}$)")))
      << first.substr(0, 200);
  // Skips the leading "=" that call() puts before a good answer.
  const auto answer = json::parse(second.substr(1));
  ASSERT_TRUE(answer);
  const auto code = (*answer)["code"].get<std::string>();
  EXPECT_EQ((*answer)["url"], server_->lan_url() + "/#pair=" + code);
  EXPECT_TRUE((*answer)["qr_svg"].get<std::string>().starts_with(R"(<?xml version="1.0" standalone="yes"?><svg )"));
  // Only the second code is open.
  const auto* waiting = std::get_if<server::pairing::Waiting>(server_->subscribe_pairing().borrow().get());
  ASSERT_NE(waiting, nullptr);
  // Opening a second code replaces the first, so the holder must show the code from the second
  // answer.
  EXPECT_EQ(waiting->code, code);

  EXPECT_EQ(call("cancel_pairing"), "=null");
  EXPECT_TRUE(std::holds_alternative<server::pairing::Idle>(*server_->subscribe_pairing().borrow()));
  // With no code shown the holder still publishes idle.
  auto follower = server_->subscribe_pairing();
  EXPECT_EQ(call("cancel_pairing"), "=null");
  // The follower subscribed after the first cancel, so only the second one can have marked it
  // changed, even though the state was idle before and after.
  EXPECT_TRUE(follower.has_changed());
}

// The cases separate a missing key, a value of the wrong type, arguments that aren't an object,
// and raw bytes, each with its own message. Keys are case-sensitive, so "ID" counts as missing. A
// well-formed id that matches no device is not an error: it answers false.
TEST_F(WindowCommands, RevokeAnswersWhetherADeviceWentAndRefusesBadArguments) {
  register_state();
  const auto device = add_device("Phone");
  const struct {
    const char* args;
    std::string expected;
  } cases[] = {
      {"{}", "!command revoke missing required key id"},
      {R"({"ID":"x"})", "!command revoke missing required key id"},
      {R"({"id":5})", "!invalid args `id` for command `revoke`: expected a string, found a number"},
      {R"({"id":null})", "!invalid args `id` for command `revoke`: expected a string, found null"},
      {R"({"id":["a"]})", "!invalid args `id` for command `revoke`: expected a string, found an array"},
      {R"(["id"])", "!invalid args `id` for command `revoke`: the arguments are an array, not an object"},
      {"\x01\x02raw", "!command revoke expected a value for key id but the IPC call used a bytes payload"},
      {R"({"id":"ffffffffffffffff"})", "=false"},
      {R"({"id":"not an id at all"})", "=false"},
  };
  for (const auto& c : cases) EXPECT_EQ(call("revoke", c.args), c.expected) << c.args;
  // None of the calls above may have removed the one real device.
  EXPECT_EQ(server_->list_devices().size(), 1u);

  EXPECT_EQ(call("revoke", R"({"id":")" + device.id + R"("})"), "=true");
  EXPECT_TRUE(server_->list_devices().empty());
  // Revoking the same device again answers false, because it has already gone.
  EXPECT_EQ(call("revoke", R"({"id":")" + device.id + R"("})"), "=false");
}

TEST_F(WindowCommands, RevokeWhoseSaveFailsKeepsTheDeviceAndAnswersTheError) {
  register_state();
  const auto device = add_device("Phone");
  // The store writes a sibling file first; a directory in its place fails it.
  std::filesystem::create_directory(dir_.path() / "devices.partial");
  const auto answer = call("revoke", R"({"id":")" + device.id + R"("})");
  ASSERT_TRUE(answer.starts_with("!")) << answer;
  EXPECT_GT(answer.size(), 1u);
  // The device must still be listed after the failed save, so that memory and disk agree and the
  // user can try again.
  EXPECT_EQ(server_->list_devices().size(), 1u);
}

TEST_F(WindowCommands, UnknownNamesMissingStateAndTheFixedAnswers) {
  // Before the state is registered.
  for (const char* name : {"status", "start_pairing", "cancel_pairing"}) {
    // rfind with position 0 tests only for a prefix, as more text may follow the command's name.
    EXPECT_EQ(call(name).rfind(std::string("!state not managed for field `tarn` on command `") + name + "`", 0), 0u)
        << name;
  }
  // The argument is read before the state.
  EXPECT_EQ(call("revoke"), "!command revoke missing required key id");
  // With a valid id the same command gets past its argument and fails on the state instead, which
  // fixes the order of the two checks.
  EXPECT_TRUE(call("revoke", R"({"id":"x"})").starts_with("!state not managed for field `tarn` on command `revoke`"));
  EXPECT_EQ(call("hide_window"), "=null");
  EXPECT_EQ(call("open_ios_page"), "!the iPhone app isn't out yet");
  EXPECT_EQ(call("open_ios_page"), "!the iPhone app isn't out yet");
  // Names match whole and by case; the empty name leaves two spaces in the message.
  for (const char* name : {"Status", "stat", "status ", "", "STATUS", "revoke_device"}) {
    EXPECT_EQ(call(name), std::string("!Command ") + name + " not found") << name;
  }
  // Nothing was opened or changed on the way.
  EXPECT_TRUE(std::holds_alternative<server::pairing::Idle>(*server_->subscribe_pairing().borrow()));
}

// No DesktopUpdates is registered in this fixture and the state is missing too, yet both commands
// must still give an ordinary answer: null for the check and an error for the install. They come
// back as jobs to run later, so the test runs them itself.
TEST_F(WindowCommands, UpdateCommandsRunLaterAndAnswerAsWithoutALiveFeed) {
  for (const char* name : {"check_update", "install_update"}) {
    auto outcome = dispatch_window_command(app_, name, "{}", Caller{"main", "tarn://localhost"});
    ASSERT_TRUE(std::holds_alternative<framework::AsyncCommand>(outcome)) << name;
    const auto answer = std::get<framework::AsyncCommand>(outcome).run();
    if (std::string(name) == "check_update") {
      ASSERT_TRUE(answer);
      EXPECT_EQ(*answer, "null");
    } else {
      ASSERT_FALSE(answer);
      EXPECT_EQ(answer.error().message, "Tarn is already up to date");
    }
  }
}

}  // namespace
}  // namespace tarn::desktop
