/*
 * Pins down what parse accepts and refuses, and what text dump writes. The parse tests feed in
 * literal text and look at the result, which holds either a Value or an error carrying a reason
 * and, for a duplicate, the repeated key. The later parse tests repeat this with ReadOptions that
 * lower the nesting limit or refuse duplicate keys everywhere, in chosen objects or at one depth.
 * The dump tests go the other way, from a Value to text.
 */
#include "common/json.hpp"

#include <string>

#include <gtest/gtest.h>

namespace tarn::json {
namespace {

// A depth of 3 gives "[[[]]]", so the nesting is exactly the depth asked for and the innermost
// array is empty.
std::string nested_arrays(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(JsonParse, KeepsTheThreeNumberFormsApart) {
  auto value = parse(R"([1, -1, 1.0, 1e3, 18446744073709551615, 18446744073709551616, -9223372036854775808])");
  ASSERT_TRUE(value);
  const Value& v = *value;
  EXPECT_TRUE(v[0].is_number_unsigned());
  // An unsigned number may also answer as an integer, so the second half is what shows that -1 is
  // held as signed.
  EXPECT_TRUE(v[1].is_number_integer() && !v[1].is_number_unsigned());
  EXPECT_TRUE(v[2].is_number_float());
  EXPECT_TRUE(v[3].is_number_float());
  // This is 2^64 - 1, the largest unsigned value. The next element is one more and no longer fits,
  // so it turns into a float.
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
  // The length of 9 covers the seven characters of the object, the NUL and the x. Without it the
  // string would end at the NUL and hold only the valid object.
  EXPECT_FALSE(parse(std::string("{\"a\":1}\0x", 9))) << "nothing may follow a NUL byte either";
}

TEST(JsonParse, EnforcesTheNestingLimit) {
  // The default limit is 127 levels: this is the deepest text accepted, and one level more fails.
  EXPECT_TRUE(parse(nested_arrays(127)));
  EXPECT_FALSE(parse(nested_arrays(128)));
  EXPECT_FALSE(parse(nested_arrays(100000))) << "deep text is refused, not a stack overflow";
  EXPECT_TRUE(parse(nested_arrays(3), {.max_depth = 3}));
  EXPECT_FALSE(parse(nested_arrays(4), {.max_depth = 3}));
  // Objects and arrays count alike: the root is level 1, the object under "a" level 2 and the
  // array level 3, one too many.
  EXPECT_FALSE(parse(R"({"a":{"b":[1]}})", {.max_depth = 2}));
}

TEST(JsonParse, RefusesRepeatedKeysOnlyWhenAsked) {
  const char* text = R"({"a":1,"b":{"c":1,"c":2}})";
  auto lenient = parse(text);
  ASSERT_TRUE(lenient);
  // Without the option a repeated key is no error and the later value wins.
  EXPECT_EQ((*lenient)["b"]["c"], 2);
  auto strict = parse(text, {.refuse_duplicate_keys = true});
  ASSERT_FALSE(strict);
  EXPECT_NE(strict.error().reason.find("\"c\""), std::string::npos);
  EXPECT_TRUE(parse(R"([{"c":1},{"c":2}])", {.refuse_duplicate_keys = true})) << "one key per object";
}

TEST(JsonParse, CanLimitTheRefusalOfRepeatedKeysToChosenObjects) {
  // Refused only in the root and in the objects of the list under "records".
  ReadOptions options;
  options.refuse_duplicate_keys = true;
  // The path holds the keys that lead to an object. Array positions add nothing, so an object in
  // the "records" list has the path {"records"}, of size 1.
  options.refuse_duplicate_keys_in = [](std::span<const std::string> path) {
    return path.empty() || (path.size() == 1 && path[0] == "records");
  };
  auto refused = parse(R"({"records":[{"a":1},{"b":1,"b":2}]})", options);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().repeated_key, "b");
  EXPECT_EQ(parse(R"({"x":1,"x":2})", options).error().repeated_key, "x");
  auto lenient = parse(R"({"records":[],"map":{"k":1,"k":2},"records2":{"n":{"k":1,"k":3}}})", options);
  ASSERT_TRUE(lenient) << lenient.error().reason;
  EXPECT_EQ((*lenient)["map"]["k"], 2);
  EXPECT_EQ((*lenient)["records2"]["n"]["k"], 3);
  EXPECT_EQ(parse(R"({"a":{"k":1,"k":2}})", {.refuse_duplicate_keys = true}).error().repeated_key, "k") << "unset: every object";
  // A plain syntax error leaves repeated_key empty, so callers can tell the two failures apart.
  EXPECT_FALSE(parse("{", options).error().repeated_key);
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
    // The outermost container is depth 1, so depth 2 means objects directly inside the outer
    // array. The root object in the third case (depth 1) and the inner objects in the last two
    // (depths 3 and 4) may repeat keys.
    EXPECT_EQ(parse(c.text, {.refuse_duplicate_keys_at_depth = 2}).has_value(), c.readable) << c.text;
  }
}

TEST(JsonDump, WritesCompactTextWithSortedKeys) {
  auto value = parse(R"({ "b" : 1, "a" : [true, null, 1.5, "\u00e9"] })");
  ASSERT_TRUE(value);
  // Keys come out sorted, "a" before "b", whatever their order in the input, and the escaped
  // U+00E9 is written as its two raw UTF-8 bytes.
  EXPECT_EQ(dump(*value), "{\"a\":[true,null,1.5,\"\xC3\xA9\"],\"b\":1}");
}

TEST(JsonDump, ReplacesInvalidUtf8InsteadOfThrowing) {
  EXPECT_EQ(dump(Value(std::string("a\xFFz"))), "\"a\xEF\xBF\xBDz\"");
}

}  // namespace
}  // namespace tarn::json
