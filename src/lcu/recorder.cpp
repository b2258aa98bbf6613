// Writing recorder lines: fixed member order, flushed one by one, failures
// logged and otherwise ignored.
#include "lcu/recorder.hpp"

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "common/log.hpp"

namespace tarn::lcu {
namespace {

// Returns the text as a JSON string with its quotes included, so the format strings below leave
// quotes off around these placeholders.
std::string quoted(std::string_view text) { return json::dump(json::Value(std::string(text))); }

void warn(int error_number) {
  log::get("tarn_lcu::record")->warn("recording: {}", std::strerror(error_number));
}

}  // namespace

Result<std::shared_ptr<Recorder>, std::string> Recorder::create(const std::filesystem::path& file) {
  // Opened from the path itself, which holds the name in the platform's own form.
  errno = 0;
  // Truncation empties a file already at this path; binary mode keeps "\n" from becoming CRLF on
  // Windows.
  std::ofstream stream(file, std::ios::binary | std::ios::trunc);
  // Stream operations need not set errno, so it is zeroed beforehand and EIO stands in when no
  // cause was left.
  if (!stream) return std::string(std::strerror(errno != 0 ? errno : EIO));
  return std::shared_ptr<Recorder>(new Recorder(std::move(stream), std::chrono::steady_clock::now()));
}

Recorder::Recorder(std::ofstream file, std::chrono::steady_clock::time_point start)
    : file_(std::move(file)), start_(start) {}

// `rest` returns the members after "t", either empty or starting with a comma. `type` goes in
// unescaped, so it must need no JSON escaping.
template <class Rest>
void Recorder::write_line(std::string_view type, Rest&& rest) {
  std::lock_guard lock(mutex_);
  // Read under the lock, so "t" never decreases from one line to the next.
  const auto elapsed = std::chrono::steady_clock::now() - start_;
  const auto t = static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
  // With an empty rest at 1500 ms this gives {"type":"connected","t":1500}.
  const std::string line = fmt::format(R"({{"type":"{}","t":{}{}}})", type, t, rest()) + "\n";
  errno = 0;
  file_.write(line.data(), static_cast<std::streamsize>(line.size()));
  file_.flush();
  if (!file_) {
    warn(errno != 0 ? errno : EIO);
    // The next line is tried again.
    file_.clear();
  }
}

void Recorder::get(std::string_view uri, std::uint16_t status, const json::Value& body) {
  write_line("get", [&] {
    return fmt::format(R"(,"uri":{},"status":{},"body":{})", quoted(uri), status, json::dump(body));
  });
}

// A null `body` is written as JSON null, so the member is present in every request line.
void Recorder::request(std::string_view method, std::string_view uri, const json::Value* body,
                       std::uint16_t status) {
  write_line("request", [&] {
    return fmt::format(R"(,"method":{},"uri":{},"body":{},"status":{})", quoted(method), quoted(uri),
                       body ? json::dump(*body) : "null", status);
  });
}

void Recorder::event(std::string_view uri, EventType kind, const json::Value& data) {
  write_line("event", [&] {
    return fmt::format(R"(,"uri":{},"kind":{},"data":{})", quoted(uri), quoted(event_type_name(kind)),
                       json::dump(data));
  });
}

void Recorder::connected() {
  write_line("connected", [] { return std::string(); });
}

void Recorder::disconnected() {
  write_line("disconnected", [] { return std::string(); });
}

}  // namespace tarn::lcu
