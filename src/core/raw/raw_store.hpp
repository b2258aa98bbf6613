// The latest JSON value of each watched League client path, kept current by
// the client's events and read as typed records on demand.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include <boost/asio/awaitable.hpp>

#include "common/json.hpp"
#include "common/json_read.hpp"
#include "lcu/event_frames.hpp"

namespace tarn::lcu {
class LcuClient;
}

namespace tarn::core {

// Holds JSON, never records: every typed read reads the stored value afresh,
// so a value of an unexpected shape costs a warning per read and is never
// altered. Owned by one task; not synchronised.
class RawStore {
 public:
  // Stores the value under the path; none or JSON null removes the path.
  void set(std::string_view path, std::optional<json::Value> value);

  // Applies one client event for a watched path (matched exactly) and gives
  // true; gives false and changes nothing for any other path.
  bool apply(const lcu::Payload& payload);

  // The stored value read as T. None when nothing is stored (silently), and
  // none after a warning when the value does not read as T.
  template <class T>
  std::optional<T> get(std::string_view path) const {
    const json::Value* value = find(path);
    if (value == nullptr) return std::nullopt;
    auto record = json::read<T>(*value);
    if (!record) {
      warn_unexpected_shape(path, record.error());
      return std::nullopt;
    }
    return std::optional<T>(std::move(*record));
  }

  bool contains(std::string_view path) const { return find(path) != nullptr; }

  // A new store made from one GET of every watched path, the 15 under way at
  // once within the awaiting task; given when all have finished. A 404 or a
  // null body leaves its path absent, and so does a failure, logged at DEBUG.
  // Defined in raw_snapshot.cpp.
  static boost::asio::awaitable<RawStore> snapshot(const lcu::LcuClient& client);

 private:
  struct PathHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view path) const { return std::hash<std::string_view>{}(path); }
  };

  const json::Value* find(std::string_view path) const;
  static void warn_unexpected_shape(std::string_view path, const json::ReadError& error);

  std::unordered_map<std::string, json::Value, PathHash, std::equal_to<>> values_;
};

}  // namespace tarn::core
