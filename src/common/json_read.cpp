// How reading errors name nlohmann values.
#include "common/json_read.hpp"

namespace tarn::json {

// Branches on the kind the value is stored as, so the two integer kinds stay apart: a parsed 5 is
// unsigned and -5 signed, and each is fetched at its full 64-bit width.
std::string describe(const Value& value) {
  switch (value.type()) {
    case Value::value_t::null: return std::string(kDescribeNull);
    case Value::value_t::boolean: return describe_boolean(value.get<bool>());
    case Value::value_t::number_unsigned: return describe_integer(value.get<std::uint64_t>());
    case Value::value_t::number_integer: return describe_integer(value.get<std::int64_t>());
    case Value::value_t::number_float: return describe_floating_point(value.get<double>());
    case Value::value_t::string: return describe_string(value.get_ref<const std::string&>());
    case Value::value_t::array: return std::string(kDescribeSequence);
    case Value::value_t::object: return std::string(kDescribeMap);
    case Value::value_t::binary: return "bytes";
    case Value::value_t::discarded: return "discarded value";
  }
  return "unknown value";
}

// For a value of the wrong kind, such as a string where an "i32" is expected.
ReadError invalid_type(const Value& value, std::string_view expected) {
  return invalid_type_described(describe(value), expected);
}

// For a value of the right kind that doesn't fit: 3000000000 read as "i32" ends here.
ReadError invalid_value(const Value& value, std::string_view expected) {
  return invalid_value_described(describe(value), expected);
}

}  // namespace tarn::json
