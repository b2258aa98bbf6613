/*
 * Plays the device's part after a session opens: the hello and the first slices fill a DeviceView,
 * and later state messages update it. Steps that a case cannot continue without throw and so end
 * its coroutine, while plain mismatches are recorded and the coroutine runs on. The engine fixture
 * waits for the core to show its lobby before it starts the server, so the first greeting already
 * carries that lobby.
 */
#include "server/end_to_end_fixture.hpp"

#include <stdexcept>
#include <utility>

#include "server/core_link.hpp"

namespace tarn::testing {
namespace {

namespace asio = boost::asio;

const json::Value kExpectedHello = json::Value{
    {"type", "hello"}, {"protocol", 1}, {"desktop_name", "Test Desktop"}, {"assets_version", nullptr}};

json::Value desktop_hello(const DeviceServerRig& rig) {
  return json::Value{{"desktop_id", rig.desktop_id()}, {"name", "Test Desktop"}, {"protocol", 1}};
}

// The slice a state message carries; throws for any other message.
std::pair<std::string, json::Value> state_slice(const SessionEvent& event) {
  // The outer "slice" is an object that holds the name under its own "slice" key:
  // {"slice":"phase","value":"Lobby"} becomes the pair "phase", "Lobby". A missing value is read
  // as null.
  const bool is_state = event.message && event.message->value("type", "") == "state" &&
                        (*event.message)["slice"].is_object() && (*event.message)["slice"]["slice"].is_string();
  if (!is_state) throw std::runtime_error("expected a state message, got " + event.to_string());
  const json::Value& slice = (*event.message)["slice"];
  return {slice["slice"].get<std::string>(), slice.value("value", json::Value())};
}

}  // namespace

const std::vector<std::string> kSliceNames = {"connection", "phase", "queues",  "lobby",    "search",
                                              "ready_check", "champ_select", "runes", "game", "chat",
                                              "friends",   "playable", "invites"};

void require(bool holds, std::string_view what) {
  if (!holds) throw std::runtime_error("failed: " + std::string(what));
}

WireSession& opened(SessionOpening& opening) {
  if (!opening.session) {
    throw std::runtime_error("no session: " + (opening.failure.empty() ? opening.ending : opening.failure));
  }
  return *opening.session;
}

asio::awaitable<DeviceView> read_greeting(WireSession& session) {
  DeviceView view;
  const SessionEvent hello = co_await session.next_message();
  require(hello.message.has_value(), "a hello, not " + hello.ending);
  view.hello = *hello.message;
  EXPECT_EQ(view.hello, kExpectedHello);
  // Reads as many messages as there are names and leaves the order to the comparison below. A
  // slice sent twice also shows there, since it takes the place of another.
  for (std::size_t i = 0; i < kSliceNames.size(); ++i) {
    const SessionEvent event = co_await session.next_message();
    auto [name, value] = state_slice(event);
    view.slice_order.push_back(name);
    view.values[name] = std::move(value);
  }
  EXPECT_EQ(view.slice_order, kSliceNames);
  co_return view;
}

asio::awaitable<std::vector<std::string>> follow_until(WireSession& session, DeviceView& view,
                                                       std::function<bool(DeviceView&)> done) {
  std::vector<std::string> names;
  // Tested before the first read: a view that already satisfies `done` returns an empty list
  // without waiting for a message.
  while (!done(view)) {
    const SessionEvent event = co_await session.next_message();
    auto [name, value] = state_slice(event);
    // Looking up a name the view does not hold creates a null entry, so a first value of null
    // counts as no change.
    EXPECT_NE(view.values[name], value) << "an update of " << name << " that changes nothing";
    view.values[name] = std::move(value);
    names.push_back(name);
  }
  co_return names;
}

bool requested(const FakeLcu& lcu, const std::string& request) {
  for (const ReceivedRequest& received : lcu.requests()) {
    if (received.method + " " + received.target == request) return true;
  }
  return false;
}

void EngineEndToEnd::SetUp() {
  engine_.league().load_flex_lobby();
  engine_.start();
  // The runes are awaited too: arriving later, they would turn up as an extra change in a case
  // that expects the lobby alone.
  const auto in_lobby = engine_.await_state([](const core::State& s) {
    return s.phase == core::Phase::Lobby && s.lobby && s.lobby->members.size() == 5 && s.runes.has_value();
  });
  // A fatal failure in SetUp keeps the test body from running, so rig() is not used while rig_ is
  // empty.
  ASSERT_TRUE(in_lobby) << "the core never showed the lobby";
  rig_.emplace(server::make_core_link(engine_.handle()));
}

json::Value EngineEndToEnd::expected_desktop_hello() const { return desktop_hello(*rig_); }

json::Value StandInEndToEnd::expected_desktop_hello() const { return desktop_hello(rig_); }

}  // namespace tarn::testing
