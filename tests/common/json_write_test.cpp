// Tests for the compact JSON writer: float layout, string escaping, nesting.
#include "common/json_write.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace tarn::json {
namespace {

// append_double adds to the end of a string, so each call starts from an empty one to get the
// number's text alone.
std::string double_text(double value) {
  std::string out;
  append_double(out, value);
  return out;
}

TEST(JsonWrite, DoublesTakeTheShortestTextInTheirLayout) {
  // Magnitudes from 1e-5 up to but not including 1e16 are written positionally, with ".0" added to
  // whole numbers; other non-zero ones take an exponent without a plus sign. NaN and the
  // infinities become null because JSON has no number for them.
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {60.0, "60.0"},
      {754.25, "754.25"},
      {1e21, "1e21"},
      {1.5e-7, "1.5e-7"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {0.1, "0.1"},
      {-2.5, "-2.5"},
      {1e-5, "0.00001"},
      {1.25e-5, "0.0000125"},
      {9.9e-6, "9.9e-6"},
      {9999999999999998.0, "9999999999999998.0"},
      {1e16, "1e16"},
      {123456789012.5, "123456789012.5"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e308"},
      {-1.5e300, "-1.5e300"},
      {std::nan(""), "null"},
      {std::numeric_limits<double>::infinity(), "null"},
      {-std::numeric_limits<double>::infinity(), "null"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(double_text(c.value), c.text) << c.text;
  }
}

TEST(JsonWrite, DoubleTextReadsBackAsTheSameValue) {
  for (const double value : {0.1 + 0.2, 1.0 / 3.0, 2.0 / 3.0 * 1e-5, 12345678.9e10, 4.35e15}) {
    const auto text = double_text(value);
    // The comparison is exact, with no tolerance. For example, 0.1 + 0.2 has to come out as
    // 0.30000000000000004, since 0.3 would read back as a different double.
    EXPECT_EQ(std::strtod(text.c_str(), nullptr), value) << text;
  }
}

TEST(JsonWrite, StringsUseShortEscapesAndLowerCaseHexForOtherControls) {
  const struct {
    // A std::string rather than a pointer, because one case contains a NUL byte and needs its
    // explicit length of 3.
    std::string text;
    const char* json;
  } cases[] = {
      {"plain", R"("plain")"},
      {"q\"b\\", R"("q\"b\\")"},
      {"\n\r\t\b\f", R"("\n\r\t\b\f")"},
      {std::string("\x00\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
      {"\x7f", "\"\x7f\""},
      {"/", R"("/")"},
      {"Élise 東京 😀", "\"Élise 東京 😀\""},
      {"a\xff" "b", "\"a\xEF\xBF\xBD" "b\""},
      {"\xed\xa0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
  };
  for (const auto& c : cases) {
    std::string out;
    append_string(out, c.text);
    // DEL and the slash pass through unescaped. Invalid UTF-8 is replaced, and the encoded
    // surrogate ED A0 80 gives three U+FFFD, one per byte.
    EXPECT_EQ(out, c.json);
  }
}

TEST(JsonWrite, WriterPlacesCommasAndKeepsMemberOrder) {
  std::string out;
  Writer writer(out);
  // The caller never writes a comma: the writer has to work out from the nesting where one
  // belongs, also after an empty array, as in "[[],true". Members stay in call order, so "zeta"
  // precedes "alpha".
  writer.begin_object()
      .key("zeta").integer(-1)
      .key("alpha").begin_array().unsigned_integer(18446744073709551615u).floating(1.0).null().end_array()
      .key("empty").begin_object().end_object()
      .key("list").begin_array().begin_array().end_array().boolean(true).string("x").end_array()
      .end_object();
  EXPECT_EQ(out, R"({"zeta":-1,"alpha":[18446744073709551615,1.0,null],"empty":{},"list":[[],true,"x"]})");
}

TEST(JsonWrite, ParsedValuesKeepTheirNumberKinds) {
  const auto value = Value::parse(R"({"b":[1,-2,2.5,1e300,"s",false,null],"a":{}})");
  std::string out;
  Writer(out).value(value);
  // Here "a" comes before "b" although the input has them the other way round, because the parsed
  // value holds its keys sorted and the writer follows that order. Whole numbers stay integers: 1
  // does not become 1.0.
  EXPECT_EQ(out, R"({"a":{},"b":[1,-2,2.5,1e300,"s",false,null]})");
}

}  // namespace
}  // namespace tarn::json
