// The system's one JSON value model and its one text reader and writer.
//
// Values are nlohmann::json: objects keep their keys once and in ascending byte
// order, numbers stay unsigned, signed or floating point as they were written.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/result.hpp"

namespace tarn::json {

using Value = nlohmann::json;

// Nesting limit of League client text: arrays and objects at most this deep.
inline constexpr std::size_t kLeagueClientMaxDepth = 127;

struct ReadOptions {
  // Deepest nesting accepted, the outermost array or object counting as 1.
  std::size_t max_depth = kLeagueClientMaxDepth;
  // Refuse a text in which one object names a key twice; otherwise the last
  // occurrence wins.
  bool refuse_duplicate_keys = false;
  // With refuse_duplicate_keys, limits the refusal to the objects for which
  // this returns true; it gets the keys that lead from the root to the object
  // (array elements add no key). Unset: every object.
  std::function<bool(std::span<const std::string> key_path)> refuse_duplicate_keys_in = nullptr;
  // Independently of the above, refuse a key named twice by an object at this
  // depth (the outermost array or object counting as 1); 0 for none.
  std::size_t refuse_duplicate_keys_at_depth = 0;
};

// Why a text is not readable JSON.
struct ParseError {
  std::string reason;
  // The key, when the text was refused for naming it twice in one object.
  std::optional<std::string> repeated_key;
};

// Reads exactly one JSON document; white space may surround it, nothing else.
// Never throws.
Result<Value, ParseError> parse(std::string_view text, ReadOptions options = {});

// Compact JSON text (no white space between tokens), members in key order.
// Never throws: invalid UTF-8 in a string is written as U+FFFD.
std::string dump(const Value& value);

}  // namespace tarn::json
