// Shared by the view derivation suites: a connected core's side data, a store
// filled from (path, JSON) pairs, records from a JSON list and the device
// JSON of a part.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "../raw/record_checks.hpp"
#include "common/json.hpp"
#include "common/json_record_write.hpp"
#include "core/raw/raw_store.hpp"
#include "core/view/derive.hpp"
#include "core/view/derive_slices.hpp"
#include "core/view/state_json.hpp"

namespace tarn::core::testing {

// The records of a JSON list, as the core holds the chat and friends lists.
template <class T>
std::vector<T> read_list(const json::Value& list) {
  auto read = json::read<std::vector<T>>(list);
  if (!read) ADD_FAILURE() << read.error().description;
  return read ? std::move(*read) : std::vector<T>{};
}

inline SideData connected_side() {
  SideData side;
  side.connection = ConnectionInfo{.locale = "en_GB", .region = "EUW", .game_version = "14.11.589.9418"};
  return side;
}

struct Stored {
  std::string_view path;
  json::Value value;
};

inline RawStore store_of(std::initializer_list<Stored> values) {
  RawStore store;
  for (const Stored& stored : values) store.set(stored.path, stored.value);
  return store;
}

// A part of the State, or a record in it, as a device receives it.
template <class Part>
std::string device_json(const Part& part) {
  return json::to_text(part);
}

}  // namespace tarn::core::testing
