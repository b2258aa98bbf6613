// The League client's records (module tarn_core::raw) and their two readers
// for values that did not come through the store.
#pragma once

#include <vector>

#include "common/json.hpp"
#include "common/json_read.hpp"
#include "core/raw/phase.hpp"
#include "core/raw/raw_champ_select.hpp"
#include "core/raw/raw_gameflow.hpp"
#include "core/raw/raw_lobby.hpp"
#include "core/raw/raw_runes_chat.hpp"

namespace tarn::core {

// One record read from a JSON value, which stays as it was.
template <class T>
Result<T, json::ReadError> raw_from_value(const json::Value& value) {
  return json::read<T>(value);
}

// The records of a JSON array, in order; anything but an array, or one
// unreadable element, fails the whole list.
template <class T>
Result<std::vector<T>, json::ReadError> read_raw_list(const json::Value& value) {
  return json::read<std::vector<T>>(value);
}

}  // namespace tarn::core
