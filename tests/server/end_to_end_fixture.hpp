// What the end-to-end suites share: the device server started against the
// real core on the fake League client, or against a stand-in core, and the
// steps a device on the wire takes in nearly every case.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <gtest/gtest.h>

#include "common/json.hpp"
#include "server/device_server_rig.hpp"
#include "support/engine_harness.hpp"
#include "support/fake_lcu.hpp"
#include "support/stand_in_core.hpp"
#include "support/wire_device.hpp"

namespace tarn::testing {

// The slices of a full state, in the order a session sends them.
extern const std::vector<std::string> kSliceNames;

inline constexpr std::string_view kLeaveLobby = R"({"type":"command","id":1,"cmd":{"cmd":"leave_lobby"}})";

// Ends a device's coroutine when a step it cannot go on without failed.
void require(bool holds, std::string_view what);

// The open session of `opening`; throws with how the handshake ended otherwise.
WireSession& opened(SessionOpening& opening);

// The state as the device holds it from its greeting and later updates.
struct DeviceView {
  json::Value hello;
  std::vector<std::string> slice_order;  // of the greeting
  std::map<std::string, json::Value> values;
};

// The hello and the 13 slices, checked against the protocol's order.
boost::asio::awaitable<DeviceView> read_greeting(WireSession& session);

// Applies state messages to `view` until `done` holds; returns the names of
// the slices that came, in order. Every one must change the value the
// device held.
boost::asio::awaitable<std::vector<std::string>> follow_until(WireSession& session, DeviceView& view,
                                                              std::function<bool(DeviceView&)> done);

// Whether the fake League client received "METHOD target".
bool requested(const FakeLcu& lcu, const std::string& request);

// The device server in front of the core, running against the fake League
// client whose player sits in a five-member flex lobby.
class EngineEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override;

  core::testing::EngineHarness& engine() { return engine_; }
  DeviceServerRig& rig() { return *rig_; }
  json::Value expected_desktop_hello() const;

 private:
  core::testing::EngineHarness engine_;
  std::optional<DeviceServerRig> rig_;  // gone before the core is waited for
};

// The device server in front of a stand-in core with the empty State.
class StandInEndToEnd : public ::testing::Test {
 protected:
  StandInCore& core() { return core_; }
  DeviceServerRig& rig() { return rig_; }
  json::Value expected_desktop_hello() const;

 private:
  StandInCore core_;
  DeviceServerRig rig_{core_.link()};
};

}  // namespace tarn::testing
