// The generic record reader, on a small record made for the test. The League
// client's own records are tested with the core.
#include "common/json_read.hpp"

#include <array>
#include <cstddef>

#include <gtest/gtest.h>

namespace tarn::json {
namespace {

struct Inner {
  bool flag = false;
};

struct Sample {
  std::int32_t count = 0;
  std::string name;
  std::optional<std::uint64_t> id;
  Inner inner;
  std::vector<double> weights;
};

struct Pair {
  std::optional<std::string> left;
  std::optional<std::string> right;
};

// The optional field stands between two required ones: an object may leave it out, but in an array
// its position still has to be filled.
struct Strict {
  std::int32_t id = 0;
  std::optional<std::string> note;
  std::string name;
};

// A record far larger than the JSON element it is read from.
struct Wide {
  // One mebibyte for each record. It has no entry in the field table, so the reader never fills
  // it.
  std::array<std::byte, 1 << 20> block{};
  bool flag = false;
};

}  // namespace

// A specialisation must stand in the template's own namespace or one around it, so the unnamed
// namespace is closed for these tables and opened again below them. They also have to come before
// the first read that uses them.
template <>
struct Record<Strict> {
  static constexpr std::string_view name = "Strict";
  static constexpr auto fields = std::tuple{Field{"id", &Strict::id}, Field{"note", &Strict::note},
                                            Field{"name", &Strict::name}};
  // Makes an absent key an error unless its field is optional. Keys that are not in the table are
  // still ignored.
  static constexpr bool requires_every_key = true;
};

template <>
struct Record<Inner> {
  static constexpr std::string_view name = "Inner";
  static constexpr auto fields = std::tuple{Field{"flag", &Inner::flag}};
};

template <>
struct Record<Sample> {
  static constexpr std::string_view name = "Sample";
  // The order of the table is also the order of the array form: [7, "p", 9, [true]] fills count,
  // name, id and inner, and leaves weights empty.
  static constexpr auto fields = std::tuple{
      Field{"count", &Sample::count},  Field{"name", &Sample::name},
      Field{"id", &Sample::id},        Field{"inner", &Sample::inner},
      Field{"weights", &Sample::weights},
  };
};

template <>
struct Record<Pair> {
  static constexpr std::string_view name = "Pair";
  static constexpr auto fields = std::tuple{Field{"left", &Pair::left}, Field{"right", &Pair::right}};
  // Concerns the array form alone: [] and ["a"] are refused although both fields are optional,
  // while {} is accepted.
  static constexpr bool requires_all_array_elements = true;
};

template <>
struct Record<Wide> {
  static constexpr std::string_view name = "Wide";
  static constexpr auto fields = std::tuple{Field{"flag", &Wide::flag}};
};

namespace {

// Dereferences the result without a check, so the text must be valid JSON.
Value value_of(const char* text) { return *parse(text); }

// Success gives a text too, so a case that should have failed shows up as an ordinary mismatch
// instead of reading an error that is not there.
std::string error_of(const char* text) {
  auto sample = read<Sample>(value_of(text));
  return sample ? "no error" : sample.error().description;
}

TEST(RecordReader, ReadsObjectsByKeyAndArraysByPosition) {
  // The keys come in another order than the table, "X" is unknown to it and "id" is absent; none
  // of this is an error for this record.
  auto by_key = read<Sample>(value_of(R"({"weights":[1,2.5],"inner":{"flag":true},"name":"n","count":-3,"X":null})"));
  ASSERT_TRUE(by_key);
  EXPECT_EQ(by_key->count, -3);
  EXPECT_EQ(by_key->name, "n");
  EXPECT_FALSE(by_key->id);
  EXPECT_TRUE(by_key->inner.flag);
  EXPECT_EQ(by_key->weights, (std::vector<double>{1.0, 2.5}));

  auto by_position = read<Sample>(value_of(R"([7, "p", 9, [true]])"));
  ASSERT_TRUE(by_position);
  EXPECT_EQ(by_position->count, 7);
  EXPECT_EQ(by_position->id, 9u);
  EXPECT_TRUE(by_position->inner.flag);
  EXPECT_TRUE(by_position->weights.empty());
}

TEST(RecordReader, MissingKeysAndEmptyFormsGiveZeroValues) {
  for (const char* text : {"{}", "[]"}) {
    auto sample = read<Sample>(value_of(text));
    ASSERT_TRUE(sample) << text;
    EXPECT_EQ(sample->count, 0);
    EXPECT_EQ(sample->name, "");
    EXPECT_FALSE(sample->id);
    EXPECT_FALSE(sample->inner.flag);
  }
}

TEST(RecordReader, DescribesTheFirstBadValue) {
  struct Case {
    const char* text;
    const char* error;
  };
  // A wrong kind of value is an invalid type, while an integer out of range is an invalid value:
  // 2147483648 is one more than an i32 holds. 420.0 is refused although it is whole, because its
  // text makes it floating point. With both name and count wrong, count is reported although name
  // comes first in the text. In the last case the bad element is reported before the excess
  // length.
  const Case cases[] = {
      {"null", "invalid type: null, expected struct Sample"},
      {"5", "invalid type: integer `5`, expected struct Sample"},
      {R"({"count":null})", "invalid type: null, expected i32"},
      {R"({"count":"420"})", "invalid type: string \"420\", expected i32"},
      {R"({"count":420.0})", "invalid type: floating point `420.0`, expected i32"},
      {R"({"count":420.5})", "invalid type: floating point `420.5`, expected i32"},
      {R"({"count":2147483648})", "invalid value: integer `2147483648`, expected i32"},
      {R"({"count":-2147483649})", "invalid value: integer `-2147483649`, expected i32"},
      {R"({"id":-1})", "invalid value: integer `-1`, expected u64"},
      {R"({"id":true})", "invalid type: boolean `true`, expected u64"},
      {R"({"name":{}})", "invalid type: map, expected a string"},
      {R"({"weights":"x"})", "invalid type: string \"x\", expected a sequence"},
      {R"({"weights":[1,null]})", "invalid type: null, expected f64"},
      {R"({"inner":null})", "invalid type: null, expected struct Inner"},
      {R"({"inner":{"flag":1}})", "invalid type: integer `1`, expected a boolean"},
      {R"({"name":[],"count":[]})", "invalid type: sequence, expected i32"},
      {R"([1,"a",null,[],[],6])", "invalid length 6, expected fewer elements in array"},
      {R"([1,2,null,[],[],6])", "invalid type: integer `2`, expected a string"},
  };
  for (const Case& c : cases) EXPECT_EQ(error_of(c.text), c.error) << c.text;
}

TEST(RecordReader, IntegerRangesFollowTheFieldType) {
  EXPECT_TRUE(read<std::int32_t>(value_of("-2147483648")));
  EXPECT_TRUE(read<std::uint32_t>(value_of("4294967295")));
  EXPECT_FALSE(read<std::uint32_t>(value_of("4294967296")));
  EXPECT_TRUE(read<std::int64_t>(value_of("9223372036854775807")));
  EXPECT_EQ(read<std::int64_t>(value_of("9223372036854775808")).error().description,
            "invalid value: integer `9223372036854775808`, expected i64");
  // Compared as an integer, since a detour through double would round the largest value up to
  // 2^64.
  EXPECT_EQ(*read<std::uint64_t>(value_of("18446744073709551615")), UINT64_MAX);
  // An integer is accepted where a double is wanted, though the reverse is refused even for whole
  // values.
  EXPECT_EQ(*read<double>(value_of("3")), 3.0);
  // The parser stores a positive number as unsigned, but a Value made from an int is stored as
  // signed, so the reader has to accept both.
  EXPECT_EQ(*read<std::int32_t>(Value(5)), 5) << "signed storage of a positive number";
}

TEST(RecordReader, ARecordMayDemandEveryArrayElement) {
  EXPECT_EQ(read<Pair>(value_of("[]")).error().description,
            "invalid length 0, expected struct Pair with 2 elements");
  EXPECT_EQ(read<Pair>(value_of(R"(["a"])")).error().description,
            "invalid length 1, expected struct Pair with 2 elements");
  // A null counts as an element, so the length is right and the second field is just left without
  // a value.
  auto pair = read<Pair>(value_of(R"(["a", null])"));
  ASSERT_TRUE(pair);
  EXPECT_EQ(pair->left, "a");
  EXPECT_FALSE(pair->right);
  EXPECT_TRUE(read<Pair>(value_of("{}")));
}

TEST(RecordReader, ARecordMayDemandEveryKeyButTheOptionalOnes) {
  struct Case {
    const char* text;
    const char* error;
  };
  // Fields are checked in the order of the table and the first failure is reported: {} lacks both
  // id and name but names id, and {"id":"1"} lacks name too, yet fails on the type of id.
  const Case cases[] = {
      {R"({"id":1,"name":"n"})", "no error"},
      {R"({"id":1,"note":null,"name":"n","other":[1]})", "no error"},
      {R"({"name":"n"})", "missing field `id`"},
      {R"({})", "missing field `id`"},
      {R"({"id":1})", "missing field `name`"},
      {R"({"id":"1"})", "invalid type: string \"1\", expected i32"},
      // The array form holds every field the object form must name.
      {R"([1,null,"n"])", "no error"},
      {R"([1,"a","n"])", "no error"},
      {R"([])", "invalid length 0, expected struct Strict with 3 elements"},
      {R"([1])", "invalid length 1, expected struct Strict with 3 elements"},
      {R"([1,null])", "invalid length 2, expected struct Strict with 3 elements"},
      {R"([1,null,"n",4])", "invalid length 4, expected fewer elements in array"},
  };
  for (const Case& c : cases) {
    auto strict = read<Strict>(value_of(c.text));
    EXPECT_EQ(strict ? "no error" : strict.error().description, c.error) << c.text;
  }
}

TEST(RecordReader, ReadsMapsKeyedByDecimalIntegers) {
  using SignedMap = std::unordered_map<std::int32_t, std::string>;
  using UnsignedMap = std::unordered_map<std::uint32_t, std::string>;
  // JSON keys are strings, so each one has to be converted in full. Leading zeros are allowed:
  // "007" becomes 7.
  EXPECT_EQ(*read<SignedMap>(value_of(R"({"266":"a","-1":"b","007":"c"})")),
            (SignedMap{{266, "a"}, {-1, "b"}, {7, "c"}}));
  EXPECT_EQ(*read<UnsignedMap>(value_of(R"({"4294967295":"a"})")), (UnsignedMap{{4294967295u, "a"}}));
  // The error shows the key as a string, which is what it is in the document, and not as an
  // integer.
  EXPECT_EQ(read<UnsignedMap>(value_of(R"({"-1":"a"})")).error().description,
            "invalid value: string \"-1\", expected u32");
  // A minus is the one sign allowed, and nothing may stand before or after the digits. 2147483648
  // is one too many for the key type. The last two texts fail for other reasons: a value of the
  // wrong type, and an array where an object is needed.
  for (const char* text : {R"({"":"a"})", R"({"+1":"a"})", R"({" 1":"a"})", R"({"1 ":"a"})", R"({"1.5":"a"})",
                           R"({"2147483648":"a"})", R"({"x":"a"})", R"({"1":1})", "[]"}) {
    EXPECT_FALSE(read<SignedMap>(value_of(text))) << text;
  }
}

TEST(RecordReader, AListAsksForMemoryAsItsElementsAreRead) {
  // Two million nulls would need two terabytes as records reserved up front.
  Value nulls = Value::array();
  // Resizing the stored array fills it with default values, which are null, without having to
  // parse a text of that length.
  nulls.get_ref<Value::array_t&>().resize(2'000'000);
  // Declared outside the macro, which takes a statement and would keep a variable declared inside
  // it from the checks below.
  std::optional<Result<std::vector<Wide>, ReadError>> list;
  ASSERT_NO_THROW(list.emplace(read<std::vector<Wide>>(nulls)));
  ASSERT_FALSE(*list);
  // The first null already ends the read, so room for the other records is never needed.
  EXPECT_EQ(list->error().description, "invalid type: null, expected struct Wide");
}

}  // namespace
}  // namespace tarn::json
