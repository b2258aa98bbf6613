#include "common/json.hpp"

#include <string>

#include <gtest/gtest.h>

namespace tarn::json {
namespace {

std::string nested_arrays(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(JsonParse, KeepsTheThreeNumberFormsApart) {
  auto value = parse(R"([1, -1, 1.0, 1e3, 18446744073709551615, 18446744073709551616, -9223372036854775808])");
  ASSERT_TRUE(value);
  const Value& v = *value;
  EXPECT_TRUE(v[0].is_number_unsigned());
  EXPECT_TRUE(v[1].is_number_integer() && !v[1].is_number_unsigned());
  EXPECT_TRUE(v[2].is_number_float());
  EXPECT_TRUE(v[3].is_number_float());
  EXPECT_EQ(v[4].get<std::uint64_t>(), 18446744073709551615u);
  EXPECT_TRUE(v[5].is_number_float()) << "beyond 64 bits an integer is a float";
  EXPECT_EQ(v[6].get<std::int64_t>(), INT64_MIN);
}

TEST(JsonParse, AcceptsExactlyOneDocumentWithSurroundingWhiteSpace) {
  struct Case {
    const char* text;
    bool readable;
  };
  const Case cases[] = {
      {" \t\r\n{\"a\":1} \n", true},
      {"{\"a\":1} x", false},
      {"{\"a\":1}{}", false},
      {"", false},
      {"\xEF\xBB\xBF{}", false},
      {"[1,]", false},
      {"\"\xFF\"", false},
      {"null", true},
  };
  for (const Case& c : cases) EXPECT_EQ(parse(c.text).has_value(), c.readable) << c.text;
}

TEST(JsonParse, EnforcesTheNestingLimit) {
  EXPECT_TRUE(parse(nested_arrays(127)));
  EXPECT_FALSE(parse(nested_arrays(128)));
  EXPECT_FALSE(parse(nested_arrays(100000))) << "deep text is refused, not a stack overflow";
  EXPECT_TRUE(parse(nested_arrays(3), {.max_depth = 3}));
  EXPECT_FALSE(parse(nested_arrays(4), {.max_depth = 3}));
  EXPECT_FALSE(parse(R"({"a":{"b":[1]}})", {.max_depth = 2}));
}

TEST(JsonParse, RefusesRepeatedKeysOnlyWhenAsked) {
  const char* text = R"({"a":1,"b":{"c":1,"c":2}})";
  auto lenient = parse(text);
  ASSERT_TRUE(lenient);
  EXPECT_EQ((*lenient)["b"]["c"], 2);
  auto strict = parse(text, {.refuse_duplicate_keys = true});
  ASSERT_FALSE(strict);
  EXPECT_NE(strict.error().reason.find("\"c\""), std::string::npos);
  EXPECT_TRUE(parse(R"([{"c":1},{"c":2}])", {.refuse_duplicate_keys = true})) << "one key per object";
}

TEST(JsonParse, RefusesRepeatedKeysAtOneDepthOnly) {
  struct Case {
    const char* text;
    bool readable;
  };
  const Case cases[] = {
      {R"([1,{"a":1,"a":2}])", false},
      {R"([{"a":1},{"a":2,"b":{"a":1}}])", true},
      {R"({"a":1,"a":2})", true},
      {R"([{"a":{"b":1,"b":2}}])", true},
      {R"([{"a":[{"b":1,"b":2}]}])", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse(c.text, {.refuse_duplicate_keys_at_depth = 2}).has_value(), c.readable) << c.text;
  }
}

TEST(JsonDump, WritesCompactTextWithSortedKeys) {
  auto value = parse(R"({ "b" : 1, "a" : [true, null, 1.5, "\u00e9"] })");
  ASSERT_TRUE(value);
  EXPECT_EQ(dump(*value), "{\"a\":[true,null,1.5,\"\xC3\xA9\"],\"b\":1}");
}

TEST(JsonDump, ReplacesInvalidUtf8InsteadOfThrowing) {
  EXPECT_EQ(dump(Value(std::string("a\xFFz"))), "\"a\xEF\xBF\xBDz\"");
}

}  // namespace
}  // namespace tarn::json
