/*
 * Tests conversion between UTF-8 and UTF-16, two ways of quoting text for messages, and the
 * encoding and decoding of single code points. The conversions share one rule for bad input: it is
 * replaced by U+FFFD and never reported as a failure. The two quoting functions differ in how much
 * they escape, which their separate tests show.
 */
#include "common/text.hpp"

#include <gtest/gtest.h>

namespace tarn {
namespace {

TEST(FromUtf8Lossy, ReplacesEachMaximalInvalidSubpart) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string text;
  };
  // A cut-off sequence that began correctly counts as one unit, so E2 82 gives one U+FFFD. Where
  // the second byte can never follow the first, each byte is replaced by itself: C0 AF gives two,
  // ED A0 80 three and F4 90 80 80 four.
  const Case cases[] = {
      {"ascii", "plain", "plain"},
      {"valid multi-byte", "caf\xC3\xA9 \xF0\x9F\x98\x80", "caf\xC3\xA9 \xF0\x9F\x98\x80"},
      {"lone continuation byte", "a\x80z", "a\xEF\xBF\xBDz"},
      {"truncated three-byte sequence", "a\xE2\x82z", "a\xEF\xBF\xBDz"},
      {"truncated at the end", "a\xF0\x9F\x98", "a\xEF\xBF\xBD"},
      {"overlong encoding", "\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"surrogate", "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"invalid lead byte", "\xFF", "\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) EXPECT_EQ(from_utf8_lossy(c.bytes), c.text) << c.name;
}

TEST(Utf16, ConvertsBothWaysAndReplacesUnpairedSurrogates) {
  struct Case {
    const char* name;
    std::u16string units;
    std::string text;
  };
  const Case cases[] = {
      {"empty", u"", ""},
      {"ascii with a space", u"Riot Games", "Riot Games"},
      {"two and three bytes", u"caf\u00E9 \u20AC", "caf\xC3\xA9 \xE2\x82\xAC"},
      {"surrogate pair", u"\U0001F600", "\xF0\x9F\x98\x80"},
      {"highest code point", u"\U0010FFFF", "\xF4\x8F\xBF\xBF"},
  };
  for (const Case& c : cases) {
    // The table holds only well-formed text because each row is checked in both directions. Lossy
    // cases cannot make the round trip and are tested separately below.
    EXPECT_EQ(from_utf16_lossy(c.units), c.text) << c.name;
    EXPECT_EQ(to_utf16(c.text), c.units) << c.name;
  }

  const std::u16string high_alone{u'a', char16_t(0xD83D), u'b'};
  const std::u16string low_alone{u'a', char16_t(0xDE00)};
  // A low surrogate followed by a high one is no pair, so each is replaced separately.
  const std::u16string swapped{char16_t(0xDE00), char16_t(0xD83D)};
  const std::u16string high_at_end{u'a', char16_t(0xD83D)};
  // The literal is split because b is a hex digit and would otherwise be read as part of the \xBD
  // escape.
  EXPECT_EQ(from_utf16_lossy(high_alone), "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(from_utf16_lossy(low_alone), "a\xEF\xBF\xBD");
  EXPECT_EQ(from_utf16_lossy(swapped), "\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(from_utf16_lossy(high_at_end), "a\xEF\xBF\xBD");

  // Invalid UTF-8 becomes one U+FFFD per maximal invalid subpart.
  EXPECT_EQ(to_utf16("a\xE2\x82z\xFF"), u"a\uFFFDz\uFFFD");
}

TEST(QuoteDebug, EscapesQuotesBackslashesAndControlCharacters) {
  EXPECT_EQ(quote_debug("https://127.0.0.1:1"), R"("https://127.0.0.1:1")");
  EXPECT_EQ(quote_debug("a\"b\\c"), R"("a\"b\\c")");
  EXPECT_EQ(quote_debug("l1\nl2\tx\r"), R"("l1\nl2\tx\r")");
  EXPECT_EQ(quote_debug(std::string("\0\x1b\x7f", 3)), R"("\0\u{1b}\u{7f}")");
  EXPECT_EQ(quote_debug("caf\xC3\xA9"), "\"caf\xC3\xA9\"");
  // The controls U+0080 to U+009F are escaped too, but the no-break space U+00A0 right after them
  // is left as it is.
  EXPECT_EQ(quote_debug("\xC2\x80\xC2\x85\xC2\x9F\xC2\xA0"), "\"\\u{80}\\u{85}\\u{9f}\xC2\xA0\"");
}

TEST(Utf8, DecodesAndEncodesEveryLength) {
  for (const char32_t code_point : {U'A', char32_t{0xE9}, char32_t{0x20AC}, char32_t{0x1F600}, char32_t{0x10FFFF}}) {
    std::string bytes;
    append_utf8(bytes, code_point);
    // The extra bytes show that only the first code point is decoded and that its length does not
    // include what follows.
    const DecodedCodePoint decoded = decode_utf8(bytes + "tail");
    EXPECT_TRUE(decoded.valid);
    EXPECT_EQ(decoded.code_point, code_point);
    EXPECT_EQ(decoded.length, bytes.size());
  }
  const DecodedCodePoint truncated = decode_utf8("\xF0\x9F\x98");
  EXPECT_FALSE(truncated.valid);
  EXPECT_EQ(truncated.code_point, char32_t{0xFFFD});
  // The length spans the whole cut-off sequence, so a caller that steps forward by it replaces
  // these three bytes once, not three times.
  EXPECT_EQ(truncated.length, 3u);
  std::string surrogate;
  append_utf8(surrogate, 0xD800);
  // A surrogate has no valid UTF-8 form, so U+FFFD is written in its place.
  EXPECT_EQ(surrogate, "\xEF\xBF\xBD");
}

TEST(QuoteEscaped, EscapesCombiningMarksAndNonPrintableCharacters) {
  struct Case {
    const char* name;
    std::string text;
    std::string quoted;
  };
  // This form escapes more than quote_debug: combining marks, the no-break space, zero-width
  // characters, and unassigned or private code points as well. Printable text such as an accented
  // letter or an emoji stays readable.
  const Case cases[] = {
      {"plain", "x", R"("x")"},
      {"quote and backslash", "a\"b\\c", R"("a\"b\\c")"},
      {"short escapes", std::string("\t\r\n\0", 4), R"("\t\r\n\0")"},
      {"other controls", "\x1b\x7f\xC2\x85", R"("\u{1b}\u{7f}\u{85}")"},
      {"combining mark after a letter", "e\xCC\x81", R"("e\u{301}")"},
      {"no-break space and zero-width space", "a\xC2\xA0" "b\xE2\x80\x8B", R"("a\u{a0}b\u{200b}")"},
      {"printable beyond ASCII", "caf\xC3\xA9 \xF0\x9F\x98\x80", "\"caf\xC3\xA9 \xF0\x9F\x98\x80\""},
      {"unassigned and private use", "\xCD\xB8\xEE\x80\x80", R"("\u{378}\u{e000}")"},
      {"invalid UTF-8", "a\xFF", "\"a\xEF\xBF\xBD\""},
  };
  for (const Case& c : cases) EXPECT_EQ(quote_escaped(c.text), c.quoted) << c.name;
}

}  // namespace
}  // namespace tarn
