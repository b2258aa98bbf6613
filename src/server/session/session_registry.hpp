// The live device sessions: each registered with its device's id and a
// one-shot close signal, so that revoking a device can end its sessions.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "common/oneshot.hpp"

namespace tarn::server {

struct CloseSignal {};

struct LiveSession {
  std::string device_id;
  OneshotSender<CloseSignal> close;
};

class SessionRegistry {
 public:
  // A new id (0, 1, 2, … never reused) and the receiving end of its close
  // signal.
  std::pair<std::uint64_t, OneshotReceiver<CloseSignal>> register_session(std::string device_id);
  // Removes the entry if it is still there; its signal is dropped unsent.
  void unregister_session(std::uint64_t id);
  // Removes every entry of the device and fires its signal; the number found.
  std::size_t close_device_sessions(std::string_view device_id);
  std::size_t live_session_count() const;

 private:
  mutable std::mutex mutex_;
  std::unordered_map<std::uint64_t, LiveSession> sessions_;
  std::atomic<std::uint64_t> next_id_{0};
};

}  // namespace tarn::server
