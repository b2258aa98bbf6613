// Trimming and measuring of device-typed texts.
#include "core/commands/device_text.hpp"

#include <string>

#include <gtest/gtest.h>

namespace tarn::core {
namespace {

// Runs trim_white_space over a table of texts, then checks that count_scalar_values counts code
// points. Trimming goes by Unicode's White_Space property, so U+3000 is removed while U+200B
// stays.
TEST(TrimWhiteSpace, RemovesUnicodeWhiteSpaceAtBothEndsOnly) {
  struct Case {
    const char* name;
    std::string text;
    std::string trimmed;
  };
  // A lone 0xA0 byte is not U+00A0, which UTF-8 writes as C2 A0, so it stops the trimming like a
  // letter would.
  const Case cases[] = {
      {"empty", "", ""},
      {"only white space", " \t\r\n\v\f", ""},
      {"ascii around words", "  Some  One \n", "Some  One"},
      {"no-break and ideographic spaces", "\u00A0\u3000Ann\u2003\u205F", "Ann"},
      {"next line and line separator", "\u0085Ann\u2028\u2029", "Ann"},
      {"ogham space mark", "\u1680x\u202F", "x"},
      {"zero width space is not white space", "\u200Bx\u200B", "\u200Bx\u200B"},
      {"inner line breaks stay", "\na\n\nb\n", "a\n\nb"},
      {"non-ascii text kept whole", " \u00E9t\u00E9 ", "\u00E9t\u00E9"},
      {"invalid bytes are text", "\xA0 x \xC2", "\xA0 x \xC2"},
      {"overlong space is not a space", "\xC0\xA0x", "\xC0\xA0x"},
  };
  for (const Case& c : cases) EXPECT_EQ(trim_white_space(c.text), c.trimmed) << c.name;
}

TEST(CountScalarValues, CountsCharactersNotBytes) {
  EXPECT_EQ(count_scalar_values(""), 0u);
  EXPECT_EQ(count_scalar_values("abc"), 3u);
  EXPECT_EQ(count_scalar_values("\u00E9\u00E9"), 2u);
  // U+20AC takes three bytes and U+1F600 four, yet the count is 2; UTF-16 units would give 3.
  EXPECT_EQ(count_scalar_values("\u20AC\U0001F600"), 2u);
}

}  // namespace
}  // namespace tarn::core
