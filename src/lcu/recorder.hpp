// Recording of League client traffic as JSON lines: the answers read, the
// requests sent, the events received and the moments the event connection
// opens and closes. Each line is written and flushed under one mutex, so lines
// never interleave and their times never decrease.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "common/json.hpp"
#include "common/result.hpp"
#include "lcu/event_frames.hpp"

namespace tarn::lcu {

class Recorder {
 public:
  // Opens (truncating) the file to record into. The recording's clock starts now.
  static Result<std::shared_ptr<Recorder>, std::string> create(const std::filesystem::path& file);

  // {"type":"get","t":…,"uri":…,"status":…,"body":…}
  void get(std::string_view uri, std::uint16_t status, const json::Value& body);
  // {"type":"request","t":…,"method":…,"uri":…,"body":…,"status":…}; no body is null.
  void request(std::string_view method, std::string_view uri, const json::Value* body, std::uint16_t status);
  // {"type":"event","t":…,"uri":…,"kind":…,"data":…}
  void event(std::string_view uri, EventType kind, const json::Value& data);
  // {"type":"connected","t":…} and {"type":"disconnected","t":…}
  void connected();
  void disconnected();

 private:
  Recorder(std::ofstream file, std::chrono::steady_clock::time_point start);

  // Writes `{"type":"<type>","t":<ms><rest>}` and a line feed, then flushes.
  // `rest` is built under the lock from the time it is given.
  template <class Rest>
  void write_line(std::string_view type, Rest&& rest);

  std::mutex mutex_;
  std::ofstream file_;
  const std::chrono::steady_clock::time_point start_;
};

}  // namespace tarn::lcu
