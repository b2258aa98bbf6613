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

TEST(QuoteDebug, EscapesQuotesBackslashesAndControlCharacters) {
  EXPECT_EQ(quote_debug("https://127.0.0.1:1"), R"("https://127.0.0.1:1")");
  EXPECT_EQ(quote_debug("a\"b\\c"), R"("a\"b\\c")");
  EXPECT_EQ(quote_debug("l1\nl2\tx\r"), R"("l1\nl2\tx\r")");
  EXPECT_EQ(quote_debug(std::string("\0\x1b\x7f", 3)), R"("\0\u{1b}\u{7f}")");
  EXPECT_EQ(quote_debug("caf\xC3\xA9"), "\"caf\xC3\xA9\"");
  EXPECT_EQ(quote_debug("\xC2\x80\xC2\x85\xC2\x9F\xC2\xA0"), "\"\\u{80}\\u{85}\\u{9f}\xC2\xA0\"");
}

}  // namespace
}  // namespace tarn
