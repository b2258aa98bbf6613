// Descriptions of values and the three forms of reading errors.
#include "common/json_read.hpp"

#include <charconv>

#include <fmt/format.h>

#include "common/text.hpp"

namespace tarn::json {
namespace {

// Shortest text that reads back as the same double, with ".0" added to a
// whole number so that it still reads as floating point.
std::string shortest_float(double number) {
  char buffer[64];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, number);
  std::string text(buffer, ec == std::errc() ? end : buffer);
  if (text.find_first_of(".eni") == std::string::npos) text += ".0";
  return text;
}

}  // namespace

std::string describe(const Value& value) {
  switch (value.type()) {
    case Value::value_t::null: return "null";
    case Value::value_t::boolean: return fmt::format("boolean `{}`", value.get<bool>());
    case Value::value_t::number_unsigned: return fmt::format("integer `{}`", value.get<std::uint64_t>());
    case Value::value_t::number_integer: return fmt::format("integer `{}`", value.get<std::int64_t>());
    case Value::value_t::number_float: return fmt::format("floating point `{}`", shortest_float(value.get<double>()));
    case Value::value_t::string: return "string " + quote_debug(value.get_ref<const std::string&>());
    case Value::value_t::array: return "sequence";
    case Value::value_t::object: return "map";
    case Value::value_t::binary: return "bytes";
    case Value::value_t::discarded: return "discarded value";
  }
  return "unknown value";
}

ReadError invalid_type(const Value& value, std::string_view expected) {
  return ReadError{fmt::format("invalid type: {}, expected {}", describe(value), expected)};
}

ReadError invalid_value(const Value& value, std::string_view expected) {
  return ReadError{fmt::format("invalid value: {}, expected {}", describe(value), expected)};
}

ReadError invalid_length(std::size_t length, std::string_view expected) {
  return ReadError{fmt::format("invalid length {}, expected {}", length, expected)};
}

ReadError missing_field(std::string_view key) { return ReadError{fmt::format("missing field `{}`", key)}; }

}  // namespace tarn::json
