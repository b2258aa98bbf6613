// The readers of single command values: what each accepts and the exact text
// of every refusal.
#include <functional>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/commands/command_reader.hpp"

namespace tarn::core {
namespace {

// Every result is turned into a single line of text, so that one kind of table can cover readers
// of quite different types. expect_outcomes passes each input to the function made by outcome_of,
// which parses it, runs the reader on the root value and returns either "ok" with the value
// printed by show or the description of the error. The tables therefore fix both the accepted
// values and the wording of refusals, including which error is reported when an input has several.
template <class T>
std::string show(const T& value) {
  // Enumerations print as their number, so the expected digits in the tables depend on the order
  // of the enumerators: reordering them changes "ok 4" for utility without any change in the
  // reader.
  if constexpr (std::is_enum_v<T>) {
    return std::to_string(static_cast<int>(value));
  } else if constexpr (std::is_same_v<T, std::string>) {
    // The quotes keep an empty string visible as "ok" followed by two quotes.
    return "\"" + value + "\"";
  } else if constexpr (std::is_same_v<T, bool>) {
    // Needs its own branch, because std::to_string would print a bool as 1 or 0.
    return value ? "true" : "false";
  } else if constexpr (std::is_same_v<T, std::vector<std::uint32_t>>) {
    return fmt::format("[{}]", fmt::join(value, ","));
  } else if constexpr (std::is_same_v<T, RunePage>) {
    return fmt::format("{} \"{}\" {} {} [{}] {}", value.id, value.name, value.primary_style, value.sub_style,
                       fmt::join(value.perks, ","), value.editable);
  } else {
    // Integers end up here. A u8 is widened to int by the call, so 255 prints as digits and not as
    // a character.
    return std::to_string(value);
  }
}

// Reads `text` with the reader and shows "ok {value}" or the error text.
template <class T>
std::function<std::string(std::string_view)> outcome_of(Result<T, json::ReadError> (*reader)(json::DocValue)) {
  // Wrapping the lambda in std::function hides the reader's value type, so expect_outcomes needs
  // no template.
  return [reader](std::string_view text) {
    const auto document = json::parse_document(text);
    // A mistyped input gets a text of its own and cannot pass for a refusal by the reader.
    if (!document) return std::string("not JSON");
    const auto value = reader(document->root());
    return value ? "ok " + show(*value) : value.error().description;
  };
}

struct Case {
  const char* text;
  // A std::string and not a C string, because one expected outcome contains a zero byte in the
  // middle.
  std::string outcome;
};

void expect_outcomes(const char* reader_name, const std::function<std::string(std::string_view)>& read,
                     const std::vector<Case>& cases) {
  // EXPECT_EQ does not stop the loop, so one run shows every row that fails, each with its reader
  // and input.
  for (const Case& c : cases) EXPECT_EQ(read(c.text), c.outcome) << reader_name << " " << c.text;
}

TEST(ValueReaders, Integers) {
  // Two kinds of refusal are kept apart: an integer out of range is an "invalid value" and names
  // the number, while anything that is not an integer is an "invalid type". So 256 is refused
  // instead of wrapping to 0, and 1.0 is refused although it is whole.
  expect_outcomes("u8", outcome_of(&content_to_u8),
                  {
                      {"255", "ok 255"},
                      {"0", "ok 0"},
                      {"256", "invalid value: integer `256`, expected u8"},
                      {"-1", "invalid value: integer `-1`, expected u8"},
                      {"1.0", "invalid type: floating point `1.0`, expected u8"},
                      {R"("1")", "invalid type: string \"1\", expected u8"},
                  });
  // Both limits are accepted and the next number beyond each is refused.
  expect_outcomes("i32", outcome_of(&content_to_i32),
                  {
                      {"2147483647", "ok 2147483647"},
                      {"-2147483648", "ok -2147483648"},
                      {"2147483648", "invalid value: integer `2147483648`, expected i32"},
                      {"-2147483649", "invalid value: integer `-2147483649`, expected i32"},
                      {"null", "invalid type: null, expected i32"},
                  });
  expect_outcomes("u32", outcome_of(&content_to_u32),
                  {
                      {"4294967295", "ok 4294967295"},
                      {"4294967296", "invalid value: integer `4294967296`, expected u32"},
                      {"-1", "invalid value: integer `-1`, expected u32"},
                      {"[]", "invalid type: sequence, expected u32"},
                  });
  // 18446744073709551616 is one more than 64 unsigned bits can hold, so it reaches the reader as a
  // floating point number and fails by type, not by range. "-0" also arrives as floating point,
  // which keeps its sign. -9223372036854775808 still fits a signed integer and so fails by range.
  expect_outcomes("u64", outcome_of(&content_to_u64),
                  {
                      {"18446744073709551615", "ok 18446744073709551615"},
                      {"18446744073709551616", "invalid type: floating point `1.8446744073709552e+19`, expected u64"},
                      {"-0", "invalid type: floating point `-0.0`, expected u64"},
                      {"-9223372036854775808", "invalid value: integer `-9223372036854775808`, expected u64"},
                      {"false", "invalid type: boolean `false`, expected u64"},
                  });
  // The two sides differ just past the limits: 9223372036854775808 still fits an unsigned 64-bit
  // integer and is an invalid value, while -9223372036854775809 fits no 64-bit integer and arrives
  // as floating point. An exponent makes a number floating point even when it is whole, as with
  // 1e3.
  expect_outcomes("i64", outcome_of(&content_to_i64),
                  {
                      {"9223372036854775807", "ok 9223372036854775807"},
                      {"-9223372036854775808", "ok -9223372036854775808"},
                      {"9223372036854775808", "invalid value: integer `9223372036854775808`, expected i64"},
                      {"1e3", "invalid type: floating point `1000.0`, expected i64"},
                      {"-9223372036854775809", "invalid type: floating point `-9.223372036854776e+18`, expected i64"},
                      {"{}", "invalid type: map, expected i64"},
                  });
}

TEST(ValueReaders, BooleansStringsAndIdLists) {
  // There is no conversion from 1, null or the text "true"; only the two JSON literals are
  // accepted.
  expect_outcomes("bool", outcome_of(&content_to_bool),
                  {
                      {"true", "ok true"},
                      {"false", "ok false"},
                      {"1", "invalid type: integer `1`, expected a boolean"},
                      {"null", "invalid type: null, expected a boolean"},
                      {R"("true")", "invalid type: string \"true\", expected a boolean"},
                  });
  // The length 8 counts the zero byte: "ok", a space, a quote, a, the zero, b and the closing
  // quote. Without it the expected string would end at the zero byte.
  expect_outcomes("string", outcome_of(&content_to_string),
                  {
                      {R"("")", "ok \"\""},
                      {R"("a\u0000b")", std::string("ok \"a\0b\"", 8)},
                      {"5", "invalid type: integer `5`, expected a string"},
                      {"null", "invalid type: null, expected a string"},
                      {"0.25", "invalid type: floating point `0.25`, expected a string"},
                  });
  // Repeated ids are kept in order. The first bad element decides the error, so in the row with
  // "2" and -3 the text is reported and the negative number never is.
  expect_outcomes("id list", outcome_of(&content_to_id_list),
                  {
                      {"[]", "ok []"},
                      {"[8005,8005]", "ok [8005,8005]"},
                      {"[1,-2]", "invalid value: integer `-2`, expected u32"},
                      {"[1,\"2\",-3]", "invalid type: string \"2\", expected u32"},
                      {"{}", "invalid type: map, expected a sequence"},
                      {"null", "invalid type: null, expected a sequence"},
                  });
}

TEST(ValueReaders, Enumerations) {
  const std::string positions =
      "expected one of `top`, `jungle`, `middle`, `bottom`, `utility`, `fill`, `unselected`";
  // A variant may be a plain string or an object with exactly one key whose value is null or an
  // empty object. Names are case-sensitive, so "TOP" is unknown. The name is checked before its
  // value: {"north":1} reports the variant, not the 1. An empty array does not pass as an empty
  // value, although an empty object does.
  expect_outcomes("position", outcome_of(&deserialize_position),
                  {
                      {R"("top")", "ok 0"},
                      {R"("utility")", "ok 4"},
                      {R"({"fill":null})", "ok 5"},
                      {R"({"fill":{}})", "ok 5"},
                      {R"("unselected")", "ok 6"},
                      {R"("TOP")", "unknown variant `TOP`, " + positions},
                      {R"("")", "unknown variant ``, " + positions},
                      {R"({"top":null,"fill":null})", "invalid value: map, expected map with a single key"},
                      {R"({})", "invalid value: map, expected map with a single key"},
                      {R"({"top":1})", "invalid type: integer `1`, expected unit"},
                      {R"({"top":{"a":1}})", "invalid type: map, expected unit"},
                      {R"({"top":[]})", "invalid type: sequence, expected unit"},
                      {R"({"north":1})", "unknown variant `north`, " + positions},
                      {"0", "invalid type: integer `0`, expected string or map"},
                      {"null", "invalid type: null, expected string or map"},
                      {R"(["top"])", "invalid type: sequence, expected string or map"},
                  });
  // Swap kinds follow the same two forms, with a shorter list of names in the refusal.
  expect_outcomes("swap kind", outcome_of(&deserialize_swap_kind),
                  {
                      {R"("pick_order")", "ok 1"},
                      {R"({"position":null})", "ok 2"},
                      {R"("swap")", "unknown variant `swap`, expected one of `trade`, `pick_order`, `position`"},
                  });
  expect_outcomes("swap action", outcome_of(&deserialize_swap_action),
                  {
                      {R"({"cancel":{}})", "ok 3"},
                      {R"("request")", "ok 0"},
                      {R"("Accept")",
                       "unknown variant `Accept`, expected one of `request`, `accept`, `decline`, `cancel`"},
                  });
}

TEST(ValueReaders, RunePages) {
  // As an object, a page may have its keys in any order, and unknown keys such as "current" are
  // skipped; "isEditable" therefore does not stand in for "editable". With both name and perks
  // absent, name is the one reported. Errors surface in reading order: a number as the name is
  // reported before a second id that follows it. As an array, the six values are taken by
  // position, and surplus elements are noticed only after those six, so a bad sixth value wins
  // over a seventh.
  expect_outcomes(
      "rune page", outcome_of(&deserialize_rune_page),
      {
          {R"({"id":-7,"name":"Aggro","primary_style":8000,"sub_style":8100,"perks":[8005,8005],"editable":true})",
           "ok -7 \"Aggro\" 8000 8100 [8005,8005] true"},
          {R"({"editable":false,"perks":[],"current":true,"sub_style":0,"primary_style":1,"name":"","id":2})",
           "ok 2 \"\" 1 0 [] false"},
          {R"([1,"A",8000,8100,[1,2,3],false])", "ok 1 \"A\" 8000 8100 [1,2,3] false"},
          {R"({"id":1,"name":"A","primary_style":8000,"sub_style":8100,"perks":[],"isEditable":true})",
           "missing field `editable`"},
          {R"({"id":1,"primary_style":8000,"sub_style":8100,"editable":true})", "missing field `name`"},
          {R"({"id":1,"id":1,"name":"A"})", "duplicate field `id`"},
          {R"({"id":1,"name":5,"id":1})", "invalid type: integer `5`, expected a string"},
          {R"({"id":1,"perks":[1,4294967296]})", "invalid value: integer `4294967296`, expected u32"},
          {R"([1,"A"])", "invalid length 2, expected struct RunePage with 6 elements"},
          {R"([])", "invalid length 0, expected struct RunePage with 6 elements"},
          {R"([1,"A",8000,8100,[1],true,"extra"])", "invalid length 7, expected 6 elements in sequence"},
          {R"([1,"A",8000,8100,[1],"no",7])", "invalid type: string \"no\", expected a boolean"},
          {"5", "invalid type: integer `5`, expected struct RunePage"},
          {R"("page")", "invalid type: string \"page\", expected struct RunePage"},
      });
}

}  // namespace
}  // namespace tarn::core
