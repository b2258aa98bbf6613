// The compact JSON writer for text that leaves the system: device messages,
// the view's JSON and the system's own files. Members come out in the order
// the caller writes them; nothing is sorted or left out.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.hpp"

namespace tarn::json {

// Appends `text` as a JSON string: the quote and the backslash escaped, \n \r
// \t \b \f in their short forms, other control characters below 0x20 as
// \u00xx (lower-case hex), everything else as itself in UTF-8. Invalid UTF-8
// is written as U+FFFD, so the output is always valid JSON.
void append_string(std::string& out, std::string_view text);

// Appends the shortest decimal text that reads back as the same double:
// positional with at least one fraction digit when 1e-5 <= |value| < 1e16
// (and for zero: "0.0", "-0.0"), otherwise exponent form without "+" or
// leading zeros ("1e21", "1.5e-7"). Non-finite values are written as null.
void append_double(std::string& out, double value);

// Writes one JSON value token by token into a string, placing the commas and
// colons itself. The caller keeps the nesting balanced.
class Writer {
 public:
  explicit Writer(std::string& out) : out_(out) {}

  Writer& begin_object();
  Writer& end_object();
  Writer& begin_array();
  Writer& end_array();
  // The key of the next member; the value follows with one of the calls below.
  Writer& key(std::string_view name);

  Writer& null();
  Writer& boolean(bool value);
  Writer& integer(std::int64_t value);
  Writer& unsigned_integer(std::uint64_t value);
  Writer& floating(double value);
  Writer& string(std::string_view value);
  // A parsed value as it stands: objects in their key order, numbers of
  // their own kind, floats and strings as above.
  Writer& value(const Value& value);

 private:
  // Writes the comma that separates this item from the one before it.
  void separate();

  std::string& out_;
  // One entry per open array or object: whether an item has been written in it.
  std::vector<bool> has_items_;
  bool after_key_ = false;
};

}  // namespace tarn::json
