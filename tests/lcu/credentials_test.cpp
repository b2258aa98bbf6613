/*
 * Checks the debug text of Credentials from two sides. One test compares whole strings for chosen
 * field values, which fixes the layout, the escaping and the way absent fields are written. The
 * other searches the text for the token, so that a leak is noticed for several shapes of token.
 */
#include "lcu/credentials.hpp"

#include <gtest/gtest.h>

namespace tarn::lcu {
namespace {

TEST(CredentialsDebugText, ShowsEveryFieldButTheToken) {
  struct Case {
    const char* name;
    Credentials credentials;
    std::string text;
  };
  // An absent optional prints as None, while pid 0 and an empty locale print inside Some. In the
  // last case U+0085 comes out as an escape but the letter U+00E9 as its own two bytes, which need
  // an ordinary literal because a raw one would keep \xC3 as text.
  const Case cases[] = {
      {"from the command line",
       {"https://127.0.0.1:51234", "s3cret-token", 4321, "en_GB", "EUW"},
       R"(Credentials { base_url: "https://127.0.0.1:51234", token: "<redacted>", pid: Some(4321), )"
       R"(locale: Some("en_GB"), region: Some("EUW") })"},
      {"from the override, empty URL and token",
       {"", "", std::nullopt, std::nullopt, std::nullopt},
       R"(Credentials { base_url: "", token: "<redacted>", pid: None, locale: None, region: None })"},
      {"empty locale and region are present, not None",
       {"http://127.0.0.1:0", "vorp", 0, "", ""},
       R"(Credentials { base_url: "http://127.0.0.1:0", token: "<redacted>", pid: Some(0), )"
       R"(locale: Some(""), region: Some("") })"},
      {"quotes, backslashes and control characters are escaped",
       {"a\"b\\c", "x", 4294967295u, "l\nl\t\x1b", "r\r\x7f\xC2\x85\xC3\xA9"},
       R"(Credentials { base_url: "a\"b\\c", token: "<redacted>", pid: Some(4294967295), )"
       R"(locale: Some("l\nl\t\u{1b}"), region: Some("r\r\u{7f}\u{85})"
       "\xC3\xA9"
       R"(") })"},
  };
  for (const Case& c : cases) {
    const std::string text = to_debug_string(c.credentials);
    EXPECT_EQ(text, c.text) << c.name;
  }
}

TEST(CredentialsDebugText, NeverHoldsTheToken) {
  // The third token contains the marker itself: the text has a quote after "<redacted>", not an x,
  // so the search still finds nothing.
  const std::string tokens[] = {"s3cret-token", "tok\"en", "<redacted>x", "\xC3\xA9t\xC3\xA9"};
  for (const std::string& token : tokens) {
    const std::string text = to_debug_string({"https://127.0.0.1:1", token, 1, "en_US", "NA"});
    EXPECT_EQ(text.find(token), std::string::npos) << text;
    // A token that leaked in escaped form, such as tok\"en, would slip past the search above; this
    // check on the field's exact text catches it.
    EXPECT_NE(text.find(R"(token: "<redacted>")"), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace tarn::lcu
