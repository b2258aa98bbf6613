// The document-order JSON value: kinds of numbers, order and repetition of
// keys, what the parser refuses, and nesting limits.
#include "common/json_document.hpp"

#include <cmath>

#include <gtest/gtest.h>

namespace tarn::json {
namespace {

// Unwraps a document that has to parse. ASSERT macros need a function that returns void, so a
// failure is recorded with its text by EXPECT and the whole test program is then aborted, before
// the missing document can be dereferenced.
Document parsed(std::string_view text, DocumentLimits limits = {}) {
  auto document = parse_document(text, limits);
  EXPECT_TRUE(document) << text;
  if (!document) std::abort();
  return std::move(*document);
}

TEST(ParseDocument, NumbersKeepTheKindTheirTextGivesThem) {
  struct Case {
    const char* text;
    DocKind kind;
    double as_double;  // the value, whatever its kind
  };
  // A number without fraction or exponent is unsigned up to 2^64 - 1, or signed from -1 down to
  // -2^63; one step beyond either end makes it a double. A fraction or an exponent gives a double
  // even for a whole value such as 5.0. So does -0, because an integer could not keep the sign of
  // zero.
  const Case cases[] = {
      {"0", DocKind::unsigned_integer, 0},
      {"42", DocKind::unsigned_integer, 42},
      {"18446744073709551615", DocKind::unsigned_integer, 18446744073709551615.0},
      {"18446744073709551616", DocKind::floating_point, 18446744073709551616.0},
      {"-1", DocKind::signed_integer, -1},
      {"-9223372036854775808", DocKind::signed_integer, -9223372036854775808.0},
      {"-9223372036854775809", DocKind::floating_point, -9223372036854775809.0},
      {"-0", DocKind::floating_point, -0.0},
      {"-0.0", DocKind::floating_point, -0.0},
      {"5.0", DocKind::floating_point, 5},
      {"1e3", DocKind::floating_point, 1000},
      {"1E-2", DocKind::floating_point, 0.01},
  };
  for (const Case& c : cases) {
    const Document document = parsed(c.text);
    const DocValue value = document.root();
    ASSERT_EQ(value.kind(), c.kind) << c.text;
    switch (c.kind) {
      case DocKind::unsigned_integer:
        // As doubles, 18446744073709551615 and the number after it are the same value, so this
        // check cannot tell them apart; the check of the kind above does.
        EXPECT_EQ(static_cast<double>(value.unsigned_integer()), c.as_double) << c.text;
        break;
      case DocKind::signed_integer: EXPECT_EQ(static_cast<double>(value.signed_integer()), c.as_double) << c.text; break;
      default:
        EXPECT_EQ(value.floating_point(), c.as_double) << c.text;
        // Negative and positive zero compare equal, so the sign needs a check of its own.
        EXPECT_EQ(std::signbit(value.floating_point()), std::signbit(c.as_double)) << c.text;
    }
  }
}

TEST(ParseDocument, ObjectsKeepEveryEntryInDocumentOrder) {
  const Document document = parsed(R"({"b":1,"a":{"k":[true,null]},"b":"x\u00e9\n","":""})");
  const DocValue root = document.root();
  ASSERT_TRUE(root.is_object());
  ASSERT_EQ(root.children().size(), 4u);
  std::vector<std::string_view> keys;
  for (const DocValue entry : root.children()) keys.push_back(entry.key());
  // The second "b" is kept as an entry in its own right, and the empty string is a key like the
  // others.
  EXPECT_EQ(keys, (std::vector<std::string_view>{"b", "a", "b", ""}));

  // One iterator walks all four entries. The step after "a" must pass over the whole nested object
  // and land on the second "b", not on "k".
  auto entry = root.children().begin();
  EXPECT_EQ((*entry).unsigned_integer(), 1u);
  const DocValue nested = *++entry;
  ASSERT_EQ(nested.children().size(), 1u);
  const DocValue list = *nested.children().begin();
  EXPECT_EQ(list.key(), "k");
  ASSERT_TRUE(list.is_array());
  ASSERT_EQ(list.children().size(), 2u);
  EXPECT_EQ((*list.children().begin()).kind(), DocKind::boolean);
  EXPECT_TRUE((*list.children().begin()).boolean());
  EXPECT_EQ((*list.children().without_first().begin()).kind(), DocKind::null);
  EXPECT_EQ((*++entry).string(), "x\xC3\xA9\n");
  EXPECT_EQ((*++entry).string(), "");
  EXPECT_EQ(++entry, root.children().end());
}

TEST(ParseDocument, ArraysSkipOverNestedValues) {
  const Document document = parsed(" \t\r\n[1,[2,[3]],{\"x\":[4,5]},[],{},\"s\"] \n");
  const DocRange elements = document.root().children();
  // Counts the outer elements alone: the number, the nested list, the object, the empty list, the
  // empty object and the string.
  ASSERT_EQ(elements.size(), 6u);
  std::vector<DocKind> kinds;
  for (const DocValue element : elements) kinds.push_back(element.kind());
  EXPECT_EQ(kinds, (std::vector<DocKind>{DocKind::unsigned_integer, DocKind::array, DocKind::object, DocKind::array,
                                         DocKind::object, DocKind::string}));
  const DocRange rest = elements.without_first().without_first();
  EXPECT_EQ(rest.size(), 4u);
  // Dropping the number and the nested list leaves the object in front. Its first entry is "x",
  // whose list [4,5] has two elements; the element after the object is the empty list.
  EXPECT_EQ((*(*rest.begin()).children().begin()).children().size(), 2u);
  EXPECT_TRUE((*std::next(rest.begin())).children().empty());
}

TEST(ParseDocument, ViewsSurviveMovingTheDocument) {
  Document document = parsed(R"({"key":"a text longer than any short string buffer"})");
  // Taken before the move and read after it, so a value may not depend on the address of the
  // Document object, and the move has to hand over the storage the views look into.
  const DocValue entry = *document.root().children().begin();
  const Document moved = std::move(document);
  EXPECT_EQ(entry.key(), "key");
  EXPECT_EQ(entry.string(), "a text longer than any short string buffer");
  EXPECT_EQ((*moved.root().children().begin()).string(), entry.string());
}

TEST(ParseDocument, RefusesWhatIsNotExactlyOneJsonValue) {
  // Texts with a NUL are built with an explicit length. From a plain literal the string would end
  // at the NUL, and "{}" followed by one would turn into a valid document.
  const std::pair<const char*, std::string> cases[] = {
      {"empty", ""},
      {"white space only", " \n"},
      {"trailing value", "[1] [2]"},
      {"trailing garbage", "{} x"},
      {"trailing comma", "[1,]"},
      {"form feed is no white space", "\f1"},
      {"byte order mark", "\xEF\xBB\xBF{}"},
      {"comment", "/* c */ 1"},
      {"single quotes", "['a']"},
      {"NaN", "NaN"},
      {"number beyond a double", "1e400"},
      {"invalid UTF-8 in a string", "[\"a\xFF\"]"},
      {"overlong UTF-8 in a key", "{\"\xC0\xAF\":1}"},
      {"lone surrogate escape", "\"\\ud800\""},
      {"raw control character in a string", "\"a\x01\""},
      {"unterminated object", "{\"a\":1"},
      {"NUL after the value", std::string("{}\0{\"a\":1}", 10)},
      {"NUL before the value", std::string("\0{}", 3)},
      {"raw NUL in a string", std::string("[\"a\0\"]", 6)},
  };
  for (const auto& [name, text] : cases) {
    const auto document = parse_document(text);
    ASSERT_FALSE(document) << name;
    EXPECT_FALSE(document.error().reason.empty()) << name;
  }
}

// Wraps the number 1 in the given count of containers: a depth of 2 with brackets gives [[1]]. For
// objects the opening part must hold the key as well.
std::string nested(std::size_t depth, std::string_view open, std::string_view close) {
  std::string text;
  for (std::size_t i = 0; i < depth; ++i) text += open;
  text += "1";
  for (std::size_t i = 0; i < depth; ++i) text += close;
  return text;
}

TEST(ParseDocument, RefusesNestingBeyondTheLimit) {
  EXPECT_TRUE(parse_document(nested(127, "[", "]")));
  EXPECT_TRUE(parse_document(nested(127, "{\"a\":", "}")));
  // The very deep texts would risk running out of stack in a parser that recursed before checking
  // the depth. The last one is never closed, so the depth has to be noticed before the missing
  // brackets are.
  for (const std::string& text : {nested(128, "[", "]"), nested(128, "{\"a\":", "}"), nested(100000, "[", "]"),
                                  nested(100000, "{\"a\":", "}"), std::string(100000, '[')}) {
    const auto document = parse_document(text);
    ASSERT_FALSE(document) << text.substr(0, 10);
    EXPECT_EQ(document.error().reason, "nesting too deep");
  }
  // The limit is the number of levels accepted: with 2, two nested lists pass and a third is
  // refused.
  EXPECT_TRUE(parse_document("[[1]]", DocumentLimits{2}));
  EXPECT_FALSE(parse_document("[[[1]]]", DocumentLimits{2}));
}

TEST(ParseDocument, HoldsWideDocumentsWithoutRecursion) {
  std::string text = "[";
  // Each element opens three levels below the outer list, so the nesting stays at four and the
  // default limit does not come into play, however many elements there are.
  for (int i = 0; i < 100000; ++i) text += i == 0 ? "[{\"a\":[]}]" : ",[{\"a\":[]}]";
  text += "]";
  const Document document = parsed(text);
  EXPECT_EQ(document.root().children().size(), 100000u);
}

}  // namespace
}  // namespace tarn::json
