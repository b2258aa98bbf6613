// Texts of reading errors.
#include "common/read_error.hpp"

#include <charconv>
#include <cmath>

#include <fmt/format.h>

#include "common/text.hpp"

namespace tarn::json {
namespace {

// Positional form of the shortest digits: `digits` without point, the value
// being 0.digits × 10^(exponent + 1).
std::string positional(std::string_view digits, int exponent) {
  std::string text;
  if (exponent < 0) {
    // Below 1, the zeros after the point number one less than the negated exponent: "15" with
    // exponent -3 gets two and becomes "0.0015".
    text = "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + std::string(digits);
  } else if (static_cast<std::size_t>(exponent) + 1 >= digits.size()) {
    // All digits stand before the point: "42" with exponent 3 is padded with 3 + 1 - 2 = 2 zeros
    // to "4200.0".
    text = std::string(digits) + std::string(exponent + 1 - digits.size(), '0') + ".0";
  } else {
    // The point falls inside the digits: "4205" with exponent 2 splits after three of them into
    // "420.5".
    text = std::string(digits.substr(0, exponent + 1)) + "." + std::string(digits.substr(exponent + 1));
  }
  return text;
}

std::string number_text(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  // The sign bit, unlike a comparison with 0, also tells -0.0 from 0.0. From here on only the
  // magnitude is formatted.
  const std::string sign = std::signbit(value) ? "-" : "";
  const double magnitude = std::fabs(value);
  // Zero lies below the positional range tested further down and would otherwise come out in
  // exponent form.
  if (magnitude == 0) return sign + "0.0";

  // Scientific form of the shortest round-trip digits: d[.ddd]e±x.
  char buffer[64];
  // Without a precision argument to_chars writes the fewest digits that read back as the same
  // double. That is at most 17 digits with a point and an exponent, so the buffer cannot run out.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific);
  const std::string_view scientific(buffer, static_cast<std::size_t>(result.ptr - buffer));
  const std::size_t e = scientific.find('e');
  std::string digits(scientific.substr(0, e));
  if (digits.size() > 1) digits.erase(1, 1);  // the point after the first digit
  int exponent = 0;
  // from_chars accepts a minus sign but not a plus sign, so a '+' after the 'e' is stepped over.
  std::from_chars(scientific.data() + e + 1 + (scientific[e + 1] == '+'), scientific.data() + scientific.size(),
                  exponent);

  if (magnitude >= 1e-5 && magnitude < 1e16) return sign + positional(digits, exponent);
  std::string text = sign + digits.substr(0, 1);
  if (digits.size() > 1) text += "." + digits.substr(1);
  // to_chars pads the exponent to two digits; printing the parsed number again drops the padding,
  // so "1.5e-07" becomes "1.5e-7". A single digit gets no point, as in "1e+16".
  return text + (exponent < 0 ? "e-" : "e+") + std::to_string(std::abs(exponent));
}

}  // namespace

std::string describe_boolean(bool value) { return value ? "boolean `true`" : "boolean `false`"; }
std::string describe_integer(std::uint64_t value) { return fmt::format("integer `{}`", value); }
std::string describe_integer(std::int64_t value) { return fmt::format("integer `{}`", value); }
std::string describe_floating_point(double value) { return fmt::format("floating point `{}`", number_text(value)); }
std::string describe_string(std::string_view text) { return "string " + quote_escaped(text); }

ReadError invalid_type_described(std::string_view description, std::string_view expected) {
  return ReadError{fmt::format("invalid type: {}, expected {}", description, expected)};
}

ReadError invalid_value_described(std::string_view description, std::string_view expected) {
  return ReadError{fmt::format("invalid value: {}, expected {}", description, expected)};
}

ReadError invalid_length(std::size_t length, std::string_view expected) {
  return ReadError{fmt::format("invalid length {}, expected {}", length, expected)};
}

ReadError missing_field(std::string_view name) { return ReadError{fmt::format("missing field `{}`", name)}; }

ReadError duplicate_field(std::string_view name) { return ReadError{fmt::format("duplicate field `{}`", name)}; }

ReadError unknown_variant(std::string_view text, std::span<const std::string_view> names) {
  std::string description = fmt::format("unknown variant `{}`, expected one of ", text);
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) description += ", ";
    description += fmt::format("`{}`", names[i]);
  }
  return ReadError{std::move(description)};
}

std::string elements_in_sequence(std::size_t count) {
  return count == 1 ? "1 element in sequence" : fmt::format("{} elements in sequence", count);
}

std::string with_elements(std::string_view description, std::size_t count) {
  return fmt::format("{} with {} {}", description, count, count == 1 ? "element" : "elements");
}

}  // namespace tarn::json
