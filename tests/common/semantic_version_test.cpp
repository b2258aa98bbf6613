/*
 * Parses version texts into their parts, writes them back and compares them by precedence.
 * parse_semantic_version gives an empty result for a text outside the grammar; the remaining tests
 * rely on successful parses and check the fields or the ordering from compare_precedence.
 */
#include "common/semantic_version.hpp"

#include <gtest/gtest.h>

namespace tarn {
namespace {

TEST(SemanticVersion, ReadsEveryPartOfTheTextForm) {
  // Only the first hyphen starts the pre-release, so the later one stays inside the identifier
  // "x-y". The pre-release is split at its dots into a list, with "1" kept as text, while the
  // build part stays one string.
  const auto version = parse_semantic_version("1.20.300-rc.1.x-y+build.5");
  ASSERT_TRUE(version);
  EXPECT_EQ(version->major, 1u);
  EXPECT_EQ(version->minor, 20u);
  EXPECT_EQ(version->patch, 300u);
  EXPECT_EQ(version->pre_release, (std::vector<std::string>{"rc", "1", "x-y"}));
  EXPECT_EQ(version->build, "build.5");
  EXPECT_EQ(version->to_string(), "1.20.300-rc.1.x-y+build.5");
  EXPECT_EQ(parse_semantic_version("0.1.1")->to_string(), "0.1.1");
}

TEST(SemanticVersion, RefusesTextsOutsideTheGrammar) {
  for (const char* text : {"", "1", "1.2", "1.2.3.4", "v1.2.3", "01.2.3", "1.02.3", "1.2.03", "1.2.3-", "1.2.3+",
                           "1.2.3-a..b", "1.2.3-01", "1.2.3-a_b", "1.2.3+a..b", " 1.2.3", "1.2.3 ", "1.-2.3",
                           "18446744073709551616.0.0", "a.b.c", "1.2.x"}) {
    // A number has to fit in 64 bits: 18446744073709551616 is 2^64 and is refused, while one less
    // is accepted below. A purely numeric pre-release identifier may have no leading zero, so "01"
    // fails, yet "0" and "0a" pass.
    EXPECT_FALSE(parse_semantic_version(text)) << text;
  }
  // Leading zeros are fine in alphanumeric pre-release and in build identifiers.
  for (const char* text : {"0.0.0", "1.2.3-0a", "1.2.3+001", "18446744073709551615.0.0", "1.2.3-0"}) {
    EXPECT_TRUE(parse_semantic_version(text)) << text;
  }
}

TEST(SemanticVersion, OrdersByPrecedence) {
  // Each is lower than the next.
  const char* ascending[] = {"0.1.1-rc.1", "0.1.1",           "0.1.2-alpha",     "0.1.2-alpha.1", "0.1.2-alpha.beta",
                             "0.1.2-beta", "0.1.2-beta.2",    "0.1.2-beta.11",   "0.1.2-rc.1",    "0.1.2",
                             "0.2.0",      "0.10.0",          "1.0.0",           "2.0.0",         "10.0.0"};
  // Compares neighbours only, so a new entry must go in its right place in the list.
  for (std::size_t index = 0; index + 1 < std::size(ascending); ++index) {
    const auto lower = parse_semantic_version(ascending[index]);
    const auto higher = parse_semantic_version(ascending[index + 1]);
    ASSERT_TRUE(lower && higher) << ascending[index];
    // Numeric identifiers compare as numbers, so beta.2 is below beta.11, and they rank below
    // words, so alpha.1 is below alpha.beta. A longer list beats its own prefix, and a release
    // beats its pre-releases.
    EXPECT_EQ(compare_precedence(*lower, *higher), std::strong_ordering::less) << ascending[index];
    // Swapping the arguments has to reverse the answer.
    EXPECT_EQ(compare_precedence(*higher, *lower), std::strong_ordering::greater) << ascending[index];
  }
}

TEST(SemanticVersion, IgnoresBuildMetadata) {
  struct Case {
    const char* a;
    const char* b;
  };
  for (const Case& c : {Case{"1.0.0+a", "1.0.0+b"}, Case{"1.0.0", "1.0.0+20250601"}, Case{"1.0.0-rc.1+x", "1.0.0-rc.1"}}) {
    // The texts and their build fields differ, but the ordering has to treat them as equal.
    EXPECT_EQ(compare_precedence(*parse_semantic_version(c.a), *parse_semantic_version(c.b)), std::strong_ordering::equal) << c.a;
  }
}

}  // namespace
}  // namespace tarn
