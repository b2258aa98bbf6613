// Writing recorder lines: fixed member order, flushed one by one, failures
// logged and otherwise ignored.
#include "lcu/recorder.hpp"

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "common/log.hpp"

namespace tarn::lcu {
namespace {

std::string quoted(std::string_view text) { return json::dump(json::Value(std::string(text))); }

void warn(int error_number) {
  log::get("tarn_lcu::record")->warn("recording: {}", std::strerror(error_number));
}

}  // namespace

Result<std::shared_ptr<Recorder>, std::string> Recorder::create(const std::filesystem::path& file) {
  std::unique_ptr<std::FILE, FileCloser> handle(std::fopen(file.c_str(), "wb"));
  if (!handle) return std::string(std::strerror(errno));
  return std::shared_ptr<Recorder>(new Recorder(std::move(handle), std::chrono::steady_clock::now()));
}

Recorder::Recorder(std::unique_ptr<std::FILE, FileCloser> file, std::chrono::steady_clock::time_point start)
    : file_(std::move(file)), start_(start) {}

template <class Rest>
void Recorder::write_line(std::string_view type, Rest&& rest) {
  std::lock_guard lock(mutex_);
  const auto elapsed = std::chrono::steady_clock::now() - start_;
  const auto t = static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
  const std::string line = fmt::format(R"({{"type":"{}","t":{}{}}})", type, t, rest()) + "\n";
  if (std::fwrite(line.data(), 1, line.size(), file_.get()) != line.size()) {
    warn(errno);
    return;
  }
  if (std::fflush(file_.get()) != 0) warn(errno);
}

void Recorder::get(std::string_view uri, std::uint16_t status, const json::Value& body) {
  write_line("get", [&] {
    return fmt::format(R"(,"uri":{},"status":{},"body":{})", quoted(uri), status, json::dump(body));
  });
}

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
