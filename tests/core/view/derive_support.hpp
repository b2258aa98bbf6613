// Shared by the view derivation suites: a connected core's side data, a store
// filled from (path, JSON) pairs, and JSON from text.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "common/json.hpp"
#include "common/json_record_write.hpp"
#include "core/raw/raw_store.hpp"
#include "core/view/derive.hpp"
#include "core/view/derive_slices.hpp"
#include "core/view/state_json.hpp"

namespace tarn::core::testing {

inline json::Value json_of(std::string_view text) {
  auto value = json::parse(text);
  if (!value) {
    ADD_FAILURE() << "test JSON does not parse: " << text;
    return {};
  }
  return *value;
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
