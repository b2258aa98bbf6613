// Writing client events into the store, and the warning for values that do
// not read as expected.
#include "core/raw/raw_store.hpp"

#include <algorithm>

#include "common/log.hpp"
#include "core/raw/tracked_paths.hpp"

namespace tarn::core {

void RawStore::set(std::string_view path, std::optional<json::Value> value) {
  if (!value || value->is_null()) {
    if (auto found = values_.find(path); found != values_.end()) values_.erase(found);
    return;
  }
  if (auto found = values_.find(path); found != values_.end()) {
    found->second = std::move(*value);
  } else {
    values_.emplace(std::string(path), std::move(*value));
  }
}

bool RawStore::apply(const lcu::Payload& payload) {
  // The table's own text becomes the key, never the client's.
  const auto tracked = std::find(TRACKED_PATHS.begin(), TRACKED_PATHS.end(), payload.uri);
  if (tracked == TRACKED_PATHS.end()) return false;
  if (payload.event_type == lcu::EventType::Delete) {
    set(*tracked, std::nullopt);
  } else {
    set(*tracked, payload.data);
  }
  return true;
}

const json::Value* RawStore::find(std::string_view path) const {
  const auto found = values_.find(path);
  return found == values_.end() ? nullptr : &found->second;
}

void RawStore::warn_unexpected_shape(std::string_view path, const json::ReadError& error) {
  log::get("tarn_core::raw")->warn("unexpected shape for {}: {}", path, error.description);
}

}  // namespace tarn::core
