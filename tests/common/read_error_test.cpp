// How reading errors name values, in both value models, and the fixed forms
// of their texts.
#include "common/read_error.hpp"

#include <gtest/gtest.h>

#include "common/doc_read.hpp"
#include "common/json_read.hpp"

namespace tarn::json {
namespace {

TEST(DescribeFloatingPoint, ShortestDigitsPositionalFromOneHundredThousandthTo1e16) {
  // The texts are compared, not the numbers, so -0.0 and 0.0 are told apart. The exponent form
  // begins below 1e-5 and at 1e16, and a positive exponent carries a plus sign: "1e+16", where the
  // JSON writer's tests expect "1e16".
  const std::pair<double, const char*> cases[] = {
      {5.0, "5.0"},
      {0.25, "0.25"},
      {-0.0, "-0.0"},
      {0.0, "0.0"},
      {123456789.0, "123456789.0"},
      {420.5, "420.5"},
      {1000.0, "1000.0"},
      {0.1, "0.1"},
      {0.00001, "0.00001"},
      {-0.000012, "-0.000012"},
      {0.000001, "1e-6"},
      {1.5e-7, "1.5e-7"},
      {9999999999999998.0, "9999999999999998.0"},
      {1e16, "1e+16"},
      {-1.25e16, "-1.25e+16"},
      {18446744073709551616.0, "1.8446744073709552e+19"},
      {1e300, "1e+300"},
      {5e-324, "5e-324"},
  };
  for (const auto& [number, text] : cases) {
    EXPECT_EQ(describe_floating_point(number), std::string("floating point `") + text + "`") << text;
  }
}

TEST(DescribeValue, BothValueModelsNameValuesAlike) {
  const std::pair<const char*, const char*> cases[] = {
      {"null", "null"},
      {"true", "boolean `true`"},
      {"false", "boolean `false`"},
      {"7", "integer `7`"},
      {"-7", "integer `-7`"},
      {"18446744073709551615", "integer `18446744073709551615`"},
      {"1e3", "floating point `1000.0`"},
      {R"("a\"b\\c\t\u0000")", R"(string "a\"b\\c\t\0")"},
      {"\"e\xCC\x81\xC2\xA0\"", R"(string "e\u{301}\u{a0}")"},
      {"[1]", "sequence"},
      {"{}", "map"},
  };
  for (const auto& [text, description] : cases) {
    // The same text goes through both parsers, and neither result is checked before use, so a new
    // case must be valid JSON.
    EXPECT_EQ(describe(parse_document(text)->root()), description) << text;
    EXPECT_EQ(describe(*parse(text)), description) << text;
  }
  // The one difference: the value model has no negative zero integer.
  EXPECT_EQ(describe(parse_document("-0")->root()), "floating point `-0.0`");
}

TEST(ReadErrorTexts, FixedForms) {
  const std::string_view names[] = {"trade", "pick_order", "position"};
  // Matching is by exact case, so "Trade" is unknown although "trade" is listed, and the choices
  // keep the order of the array.
  EXPECT_EQ(unknown_variant("Trade", names).description,
            "unknown variant `Trade`, expected one of `trade`, `pick_order`, `position`");
  // A backtick inside the name is not escaped. The first 22 characters run up to and including the
  // comma after the name.
  EXPECT_EQ(unknown_variant("a`b", names).description.substr(0, 22), "unknown variant `a`b`,");
  EXPECT_EQ(missing_field("cmd").description, "missing field `cmd`");
  EXPECT_EQ(duplicate_field("id").description, "duplicate field `id`");
  // The expectation is built by a helper that chooses singular or plural: only a count of 1 gives
  // "element", while 0 takes the plural.
  EXPECT_EQ(invalid_length(3, elements_in_sequence(2)).description, "invalid length 3, expected 2 elements in sequence");
  EXPECT_EQ(elements_in_sequence(1), "1 element in sequence");
  EXPECT_EQ(elements_in_sequence(0), "0 elements in sequence");
  EXPECT_EQ(with_elements("struct RunePage", 6), "struct RunePage with 6 elements");
  EXPECT_EQ(with_elements("struct variant Command::Kick", 1), "struct variant Command::Kick with 1 element");
}

}  // namespace
}  // namespace tarn::json
