// A relay server for the relay client's tests, on loopback: a Beast WebSocket
// server (plain ws, or wss with a certificate of the test's authority) that
// takes the desktop's control connection, reads its hello, challenges it with
// the relay's NK proof and checks the echo with our own NK initiator, then
// plays a script of its messages; devices connect to a second, plain port at
// "/pair" or "/ws" and are announced to the desktop with an open message,
// then bridged frame for frame to the desktop's "/relay/v1/session/{token}".
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "support/test_certs.hpp"

namespace tarn::testing {

using namespace std::chrono_literals;

// One step of the relay's side of a control connection, after the hello.
struct RelayStep {
  enum class Kind { Challenge, Text, Ping, Pause, Drop };
  Kind kind = Kind::Challenge;
  std::string text;
  std::chrono::milliseconds pause{0};

  // Sends NK message 1 and reads the desktop's answer, which must echo it.
  static RelayStep challenge() { return {Kind::Challenge, {}, {}}; }
  static RelayStep send_text(std::string text) { return {Kind::Text, std::move(text), {}}; }
  static RelayStep ping() { return {Kind::Ping, {}, {}}; }
  static RelayStep wait(std::chrono::milliseconds pause) { return {Kind::Pause, {}, pause}; }
  // Ends the TCP connection without a close frame.
  static RelayStep drop() { return {Kind::Drop, {}, {}}; }
};
using RelayScript = std::vector<RelayStep>;

inline constexpr const char* kRegistered = R"({"registered":{}})";

// The challenge, then {"registered":{}}.
RelayScript registering_script();

struct FakeRelayOptions {
  // wss with this certificate; plain ws without.
  std::optional<PemIdentity> tls;
  // One per control connection in turn; the last one serves every later connection.
  std::vector<RelayScript> scripts = {registering_script()};
};

// What the relay has seen so far.
struct RelaySeen {
  int control_connections = 0;
  bool control_open = false;  // the latest control connection is up and its script has run
  std::vector<std::string> hellos;  // the first text of each control connection
  std::vector<bool> answers;        // per challenge: the answer echoed it
  // Frames the desktop sent on a control connection after its answer.
  int frames_after_answer = 0;
  // The request targets of the desktop's relayed connections, as sent.
  std::vector<std::string> session_targets;
  std::vector<std::string> server_names;  // TLS server name of each connection; "" without
};

class FakeRelay {
 public:
  explicit FakeRelay(FakeRelayOptions options = {});
  ~FakeRelay();
  FakeRelay(const FakeRelay&) = delete;
  FakeRelay& operator=(const FakeRelay&) = delete;

  // "http://127.0.0.1:{port}", or "https://…" with TLS.
  std::string url() const;
  std::uint16_t port() const { return port_; }
  // Where devices connect, always plain ws.
  std::uint16_t device_port() const { return device_port_; }

  RelaySeen seen() const;
  // Whether `done` came to hold within `limit`.
  bool wait_until(const std::function<bool(const RelaySeen&)>& done, std::chrono::milliseconds limit = 5s);

  // On the latest control connection, once its script has run.
  void send_control(std::string text);
  void drop_control();

 private:
  struct Server;
  friend struct Server;

  template <class Change>
  void update(Change change) {
    {
      std::lock_guard lock(mutex_);
      change(seen_);
    }
    changed_.notify_all();
  }

  FakeRelayOptions options_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  RelaySeen seen_;
  std::unique_ptr<Server> server_;
  std::uint16_t port_ = 0;
  std::uint16_t device_port_ = 0;
};

}  // namespace tarn::testing
