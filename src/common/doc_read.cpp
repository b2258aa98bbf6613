// Readers of single document values and of enumeration names.
#include "common/doc_read.hpp"

#include <utility>

#include <fmt/format.h>

namespace tarn::json {
namespace {

// Turns one document value into a typed result or a ReadError, checking the value's kind before
// using what it holds. The integer readers share one range-checked template, and both enumeration
// readers resolve text through read_name, which yields a position in the caller's list of names. A
// value of an unexpected kind ends in invalid_type and an integer out of range in invalid_value,
// both of which word the found value through describe.
template <class Int>
Result<Int, ReadError> read_integer(DocValue value, std::string_view name) {
  if (value.kind() == DocKind::unsigned_integer) {
    // std::in_range compares true values whatever the signedness: 300 read as u8 is refused, where
    // the cast alone would give 44.
    if (!std::in_range<Int>(value.unsigned_integer())) return invalid_value(value, name);
    return static_cast<Int>(value.unsigned_integer());
  }
  if (value.kind() == DocKind::signed_integer) {
    if (!std::in_range<Int>(value.signed_integer())) return invalid_value(value, name);
    return static_cast<Int>(value.signed_integer());
  }
  // A whole number written as 1.0 ends here too, and so does -0, which DocumentBuilder stores as
  // floating point.
  return invalid_type(value, name);
}

// Matches the exact bytes, and the first of two equal names wins. Callers such as DocReader<E>
// cast the position to an enumerator, so the order of names carries meaning.
std::optional<std::size_t> index_of(std::string_view name, std::span<const std::string_view> names) {
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == name) return i;
  }
  return std::nullopt;
}

Result<std::size_t, ReadError> read_name(std::string_view text, std::span<const std::string_view> names) {
  if (const auto index = index_of(text, names)) return *index;
  return unknown_variant(text, names);
}

}  // namespace

std::string describe(const DocValue& value) {
  switch (value.kind()) {
    case DocKind::null: return std::string(kDescribeNull);
    case DocKind::boolean: return describe_boolean(value.boolean());
    case DocKind::unsigned_integer: return describe_integer(value.unsigned_integer());
    case DocKind::signed_integer: return describe_integer(value.signed_integer());
    case DocKind::floating_point: return describe_floating_point(value.floating_point());
    case DocKind::string: return describe_string(value.string());
    case DocKind::array: return std::string(kDescribeSequence);
    case DocKind::object: return std::string(kDescribeMap);
  }
  // Reached only by a kind outside the enumerators above, since each case returns.
  return "unknown value";
}

ReadError invalid_type(const DocValue& value, std::string_view expected) {
  return invalid_type_described(describe(value), expected);
}

ReadError invalid_value(const DocValue& value, std::string_view expected) {
  return invalid_value_described(describe(value), expected);
}

Result<std::uint8_t, ReadError> DocReader<std::uint8_t>::read(DocValue value) {
  return read_integer<std::uint8_t>(value, "u8");
}
Result<std::int32_t, ReadError> DocReader<std::int32_t>::read(DocValue value) {
  return read_integer<std::int32_t>(value, "i32");
}
Result<std::uint32_t, ReadError> DocReader<std::uint32_t>::read(DocValue value) {
  return read_integer<std::uint32_t>(value, "u32");
}
Result<std::int64_t, ReadError> DocReader<std::int64_t>::read(DocValue value) {
  return read_integer<std::int64_t>(value, "i64");
}
Result<std::uint64_t, ReadError> DocReader<std::uint64_t>::read(DocValue value) {
  return read_integer<std::uint64_t>(value, "u64");
}

Result<bool, ReadError> DocReader<bool>::read(DocValue value) {
  if (value.kind() != DocKind::boolean) return invalid_type(value, "a boolean");
  return value.boolean();
}

Result<std::string, ReadError> DocReader<std::string>::read(DocValue value) {
  if (!value.is_string()) return invalid_type(value, "a string");
  // Tagged: a ReadError can itself be made from a string.
  return Result<std::string, ReadError>(boost::system::in_place_value, value.string());
}

Result<std::size_t, ReadError> read_unit_variant(DocValue value, std::span<const std::string_view> names) {
  if (value.is_string()) return read_name(value.string(), names);
  if (value.is_object()) {
    const DocRange entries = value.children();
    // This must come before *entries.begin(), as an empty object has no first entry. Both {} and
    // an object with two entries are refused here, whatever their keys.
    if (entries.size() != 1) return invalid_value_described(kDescribeMap, "map with a single key");
    const DocValue entry = *entries.begin();
    // The name is checked before the value it holds.
    auto index = read_name(entry.key(), names);
    if (!index) return index;
    // The entry may carry no data: {"name":0}, {"name":[]} and {"name":{"a":1}} all fail with
    // "unit" as the expected type.
    const bool unit = entry.kind() == DocKind::null || (entry.is_object() && entry.children().empty());
    if (!unit) return invalid_type(entry, "unit");
    return index;
  }
  return invalid_type(value, "string or map");
}

Result<std::size_t, ReadError> read_variant_identifier(DocValue value, std::span<const std::string_view> names) {
  if (value.is_string()) return read_name(value.string(), names);
  // A negative index has the signed kind, so -1 skips this branch and is reported as a wrong type,
  // not as out of range.
  if (value.kind() == DocKind::unsigned_integer) {
    // With three names, 0 to 2 pass and 3 is refused; with none, every index is. The comparison
    // comes before the cast to std::size_t, so a large number cannot be narrowed into range.
    if (value.unsigned_integer() >= names.size()) {
      return invalid_value(value, fmt::format("variant index 0 <= i < {}", names.size()));
    }
    return static_cast<std::size_t>(value.unsigned_integer());
  }
  return invalid_type(value, "variant identifier");
}

}  // namespace tarn::json
