// Unicode properties and the full lower-case mapping, against code points
// whose categories and mappings the Unicode Character Database fixes.
#include "common/unicode.hpp"

#include <gtest/gtest.h>

namespace tarn::unicode {
namespace {

// The two properties are independent, and the table holds all four combinations: a combining
// accent has both, a letter is only printable, the zero-width non-joiner only extends, and the
// zero-width joiner has neither.
TEST(UnicodeProperties, GraphemeExtendAndPrintable) {
  struct Case {
    const char* name;
    // A char32_t can hold values that are no characters, such as a surrogate or 0x110000. Both
    // functions must answer false for those.
    char32_t code_point;
    bool grapheme_extend;
    bool printable;
  };
  // Among spaces only U+0020 counts as printable; the no-break and zero-width ones do not. The
  // replacement character is printable like any symbol, so text that has already been repaired is
  // not escaped again.
  const Case cases[] = {
      {"letter", U'a', false, true},
      {"space", U' ', false, true},
      {"tilde, last printable ASCII", U'~', false, true},
      {"delete", 0x7F, false, false},
      {"line feed", U'\n', false, false},
      {"C1 control", 0x85, false, false},
      {"no-break space", 0xA0, false, false},
      {"soft hyphen (format)", 0xAD, false, false},
      {"e acute, precomposed", 0xE9, false, true},
      {"combining grave, first combining mark", 0x300, true, true},
      {"combining acute", 0x301, true, true},
      {"enclosing circle", 0x20DD, true, true},
      {"zero-width non-joiner", 0x200C, true, false},
      {"zero-width joiner", 0x200D, false, false},
      {"zero-width space", 0x200B, false, false},
      {"line separator", 0x2028, false, false},
      {"unassigned in Greek", 0x378, false, false},
      {"surrogate", 0xD800, false, false},
      {"private use", 0xE000, false, false},
      {"replacement character", 0xFFFD, false, true},
      {"CJK ideograph", 0x4E00, false, true},
      {"emoji", 0x1F600, false, true},
      {"CJK extension B", 0x20000, false, true},
      {"tag space", 0xE0020, true, false},
      {"last code point", 0x10FFFF, false, false},
      {"beyond Unicode", 0x110000, false, false},
  };
  for (const Case& c : cases) {
    // Both answers are checked for each row, so a new case needs the right value in both columns.
    EXPECT_EQ(is_grapheme_extend(c.code_point), c.grapheme_extend) << c.name;
    EXPECT_EQ(is_printable(c.code_point), c.printable) << c.name;
  }
}

TEST(ToLowerFull, MapsEveryCodePointByItsFullMapping) {
  struct Case {
    const char* name;
    std::string text;
    std::string lower;
  };
  // The result can be longer or shorter than the input: U+0130 takes two bytes and becomes i plus
  // a combining dot, three bytes, while the Kelvin sign shrinks from three bytes to one. Each code
  // point is mapped without regard to its neighbours, so a sigma at the end of a word becomes the
  // ordinary small sigma, CF 83, not the final form.
  const Case cases[] = {
      {"ascii", "Hello, World 42!", "hello, world 42!"},
      {"empty", "", ""},
      {"capital I with dot above becomes two code points", "\xC4\xB0stanbul", "i\xCC\x87stanbul"},
      {"greek, sigma without final form", "\xCE\x91\xCE\x92\xCE\xA3 \xCE\xA3\xCE\x91\xCE\xA3",
       "\xCE\xB1\xCE\xB2\xCF\x83 \xCF\x83\xCE\xB1\xCF\x83"},
      {"cyrillic", "\xD0\x9F\xD0\xA0\xD0\x98\xD0\x92\xD0\x95\xD0\xA2", "\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"},
      {"capital sharp s", "\xE1\xBA\x9E", "\xC3\x9F"},
      {"small sharp s stays", "\xC3\x9F", "\xC3\x9F"},
      {"deseret, four bytes", "\xF0\x90\x90\x80", "\xF0\x90\x90\xA8"},
      {"kelvin sign", "\xE2\x84\xAA", "k"},
      {"no case", "\xE4\xB8\x80\xF0\x9F\x98\x80", "\xE4\xB8\x80\xF0\x9F\x98\x80"},
      {"invalid bytes become U+FFFD", "A\xFF" "B\xE2\x82", "a\xEF\xBF\xBD" "b\xEF\xBF\xBD"},
  };
  // Invalid input is replaced while mapping: in the last case the lone FF and the cut-off E2 82
  // each become one U+FFFD, and the letters around them are still lowered.
  for (const Case& c : cases) EXPECT_EQ(to_lower_full(c.text), c.lower) << c.name;
}

TEST(ToLowerFull, CodePointForm) {
  // The overload for code points follows the same mapping: three go in and four come out, because
  // U+0130 expands to i and U+0307.
  EXPECT_EQ(to_lower_full(std::u32string_view(U"\u0130X\u03A9")), U"i\u0307x\u03C9");
}

}  // namespace
}  // namespace tarn::unicode
