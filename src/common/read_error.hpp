// Reading errors: the fixed forms of their texts and how a text names the
// value it could not read. Shared by the readers of both JSON value models.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tarn::json {

// Why a value does not read as the requested type, in one line:
// "invalid type: {what}, expected {expected}" and the like.
struct ReadError {
  std::string description;
};

// How errors name a value: "null", "boolean `true`", "integer `-1`",
// "floating point `420.5`", "string \"x\"", "sequence" or "map".
std::string describe_boolean(bool value);
std::string describe_integer(std::uint64_t value);
std::string describe_integer(std::int64_t value);
// The shortest digits that read back as the same double, positional from
// 1e-5 up to 1e16 ("5.0", "-0.0", "0.00001"), otherwise in exponent form
// ("1e+16", "1.5e-7"); never without a decimal point or an exponent.
std::string describe_floating_point(double value);
std::string describe_string(std::string_view text);
inline constexpr std::string_view kDescribeNull = "null";
inline constexpr std::string_view kDescribeSequence = "sequence";
inline constexpr std::string_view kDescribeMap = "map";

// "invalid type: {description}, expected {expected}" and "invalid value: …";
// each value model wraps these as invalid_type(value, …), invalid_value(value, …).
ReadError invalid_type_described(std::string_view description, std::string_view expected);
ReadError invalid_value_described(std::string_view description, std::string_view expected);
ReadError invalid_length(std::size_t length, std::string_view expected);
ReadError missing_field(std::string_view name);
ReadError duplicate_field(std::string_view name);
// "unknown variant `{text}`, expected one of `a`, `b`, …", the text as given.
ReadError unknown_variant(std::string_view text, std::span<const std::string_view> names);

// An expected number of array elements: "1 element in sequence",
// "{n} elements in sequence".
std::string elements_in_sequence(std::size_t count);
// The array form of a record: "{description} with 1 element",
// "{description} with {n} elements".
std::string with_elements(std::string_view description, std::size_t count);

}  // namespace tarn::json
