// The window commands and the "pairing" event on the built program: a code
// opened from the window, a wire device pairing with it, the status, a
// cancel and a revoke that closes the device's live session.
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/support/tarn_process.hpp"
#include "support/async_run.hpp"
#include "support/wire_device.hpp"

// Only a build with the test hooks has the control socket.
#ifndef TARN_NO_TEST_HOOKS

namespace tarn::testing {
namespace {

using Json = nlohmann::json;

// Runs a window command as the window's page; its answer as JSON.
Json invoke(TarnProcess& tarn, const std::string& name, Json args = Json::object()) {
  const auto result = tarn.control_ok({{"op", "invoke"}, {"name", name}, {"args", std::move(args)}});
  return Json::parse(result["answer"].get<std::string>());
}

// The "pairing" events from `since` on, waiting until one of kind `last`
// has arrived; `since` moves past them.
std::vector<Json> pairing_events_until(TarnProcess& tarn, std::size_t& since, const std::string& last) {
  std::vector<Json> seen;
  for (;;) {
    const auto got = tarn.control_ok({{"op", "wait_events"}, {"since", since}, {"count", 1}, {"timeout_ms", 30000}});
    since = got["next"].get<std::size_t>();
    bool done = false;
    for (const auto& event : got["events"]) {
      if (event["event"] != "pairing") continue;
      seen.push_back(event["payload"]);
      done = done || event["payload"]["kind"] == last;
    }
    if (done) return seen;
  }
}

TEST(PairingProcess, TheWindowFollowsAPairingAndRevokeClosesTheSession) {
  VirtualDisplay display;
  TarnOptions options = on_display(display);
  options.environment["SPDLOG_LEVEL"] = "info,tarn_desktop=debug";
  TarnProcess tarn(options);
  ASSERT_TRUE(tarn.wait_serving()) << tarn.process().output() << tarn.process().errors();
  // No device is paired yet: the window opens by itself (after 5 s without a
  // League client); the steps below start from there.
  ASSERT_TRUE(tarn.process().wait_for_output("opening the window at start", std::chrono::seconds(60)));
  ASSERT_TRUE(tarn.wait_mapped(true, std::chrono::seconds(30)));

  // Nothing about pairing is sent at start.
  const auto at_start = tarn.control_ok({{"op", "events"}, {"since", 0}});
  for (const auto& event : at_start["events"]) EXPECT_NE(event["event"], "pairing");
  std::size_t since = at_start["next"].get<std::size_t>();

  // The status reaches the page as written: all eleven keys in their order.
  const auto status_text = tarn.control_ok({{"op", "invoke"}, {"name", "status"}})["answer"].get<std::string>();
  const auto status = nlohmann::ordered_json::parse(status_text);
  std::vector<std::string> keys;
  for (const auto& item : status.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"version", "ios_url", "updates_live", "url", "league", "game_version",
                                            "region", "phase", "devices", "sessions", "pairing"}));
  // hide_window hides the window; hiding the hidden window is no failure;
  // the phone page is refused.
  EXPECT_TRUE(invoke(tarn, "hide_window").is_null());
  EXPECT_EQ(tarn.control_ok({{"op", "window_state"}})["visible"], false);
  EXPECT_TRUE(invoke(tarn, "hide_window").is_null());
  EXPECT_EQ(tarn.control_ok({{"op", "window_state"}})["visible"], false);
  const auto refused = tarn.control({{"op", "invoke"}, {"name", "open_ios_page"}});
  EXPECT_EQ(refused.value("error", ""), "the iPhone app isn't out yet") << refused.dump();

  const auto offer = invoke(tarn, "start_pairing");
  const auto code = offer["code"].get<std::string>();
  std::smatch port_match;
  const auto url = offer["url"].get<std::string>();
  ASSERT_TRUE(std::regex_match(url, port_match, std::regex(R"(http://[^/]+:(\d+)/#pair=(\d{6}))"))) << url;
  EXPECT_EQ(port_match[2], code);
  const auto port = static_cast<std::uint16_t>(std::stoi(port_match[1]));

  auto waiting = pairing_events_until(tarn, since, "waiting");
  ASSERT_EQ(waiting.size(), 1u);
  EXPECT_EQ(waiting[0]["code"], code);
  EXPECT_GE(waiting[0]["seconds_left"].get<int>(), 100);
  EXPECT_LE(waiting[0]["seconds_left"].get<int>(), 120);

  run_coroutine(
      [&](boost::asio::io_context&) -> boost::asio::awaitable<void> {
        const auto paired = co_await pair_device(port, code, "Test Phone", 30s);
        EXPECT_TRUE(paired.ack.has_value()) << paired.ending << " " << paired.failure;
        if (!paired.ack || !paired.desktop_key) co_return;

        // In progress, then paired; the two may come as one when the task
        // wakes late, as the watch keeps only the latest state.
        const auto steps = pairing_events_until(tarn, since, "paired");
        EXPECT_TRUE(steps.size() == 1 || (steps.size() == 2 && steps[0].dump() == R"({"kind":"in_progress"})"))
            << Json(steps).dump();
        EXPECT_EQ(steps.back().dump(), R"({"kind":"paired","name":"Test Phone"})");

        auto opening = co_await open_session(port, paired.device_key, *paired.desktop_key, 30s);
        EXPECT_TRUE(opening.session.has_value()) << opening.ending << " " << opening.failure;
        if (!opening.session) co_return;
        // The session is registered before its hello.
        const auto hello = co_await opening.session->next_message(30s);
        EXPECT_TRUE(hello.message && (*hello.message)["type"] == "hello") << hello.to_string();

        const auto status = invoke(tarn, "status");
        EXPECT_EQ(status["devices"].size(), 1u);
        if (status["devices"].size() != 1) co_return;
        EXPECT_EQ(status["devices"][0]["id"], paired.device_id());
        EXPECT_EQ(status["devices"][0]["name"], "Test Phone");
        EXPECT_TRUE(status["devices"][0]["last_seen"].is_number());
        EXPECT_EQ(status["sessions"], 1);
        EXPECT_EQ(status["pairing"].dump(), R"({"kind":"paired","name":"Test Phone"})");

        EXPECT_TRUE(invoke(tarn, "cancel_pairing").is_null());
        EXPECT_EQ(pairing_events_until(tarn, since, "idle").back().dump(), R"({"kind":"idle"})");

        EXPECT_EQ(invoke(tarn, "revoke", {{"id", paired.device_id()}}), true);
        // Past what the session had already sent (the view's state), it is
        // closed.
        std::string end;
        for (int read = 0; read < 1000; ++read) {
          const auto next = co_await opening.session->next_message(30s);
          end = next.to_string();
          if (!next.message) break;
        }
        EXPECT_EQ(end, "close 4002 device revoked");
        const auto after = invoke(tarn, "status");
        EXPECT_EQ(after["devices"].dump(), "[]");
        EXPECT_EQ(after["sessions"], 0);
        EXPECT_EQ(after["pairing"].dump(), R"({"kind":"idle"})");
      },
      std::chrono::minutes(3));
}

}  // namespace
}  // namespace tarn::testing

#endif
