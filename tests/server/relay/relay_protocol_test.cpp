// The relay client's pure parts: the URLs it opens, the back-off between its
// attempts, the control messages it reads and writes, and the escaping of the
// relay's texts for the log.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "server/relay/relay_backoff.hpp"
#include "server/relay/relay_messages.hpp"
#include "server/relay/relay_url.hpp"

namespace tarn::server {
namespace {

using namespace std::chrono_literals;

// Host, port and path are kept while trailing slashes go, so that a path beginning with a slash
// can be appended. A URL with another scheme or none loses only those slashes.
TEST(RelayUrl, WebSocketBaseOfTheConfiguredUrl) {
  struct Case {
    std::string url;
    std::string base;
  };
  const std::vector<Case> cases = {
      {"http://relay.example//", "ws://relay.example"},
      {"https://relay.example/", "wss://relay.example"},
      {"https://relay.example:8443/base/", "wss://relay.example:8443/base"},
      {"ws://relay.example/", "ws://relay.example"},
      {"wss://relay.example", "wss://relay.example"},
      {"relay.example///", "relay.example"},
      {"HTTP://relay.example/", "HTTP://relay.example"},  // only "http" exactly is mapped
      {"ftp://relay.example/", "ftp://relay.example"},
      {"http://", "http:"},  // the slashes go first, and "://" with them
      {"///", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(relay_ws_base(c.url), c.base) << c.url;
  EXPECT_EQ(relay_control_url("http://relay.example:8080//"), "ws://relay.example:8080/relay/v1/desktop");
}

TEST(RelayUrl, SessionUrlCarriesTheTokenPercentEncoded) {
  // The token must stay one path segment: a bare slash would split it, and a question mark or hash
  // would start the query or the fragment.
  EXPECT_EQ(relay_session_url("https://relay.example/", "a/b?c#d e"),
            "wss://relay.example/relay/v1/session/a%2Fb%3Fc%23d%20e");
  EXPECT_EQ(relay_session_url("http://relay.example", "Az09-._~"), "ws://relay.example/relay/v1/session/Az09-._~");
  // Encoding goes byte by byte and takes its input as raw text: the percent sign of %2F becomes
  // %25, so decoding once gives the same token back, and the two bytes of é become %C3%A9.
  EXPECT_EQ(percent_encode_segment("%2F..\xC3\xA9\r\n+&="), "%252F..%C3%A9%0D%0A%2B%26%3D");
  EXPECT_EQ(percent_encode_segment(std::string("\0\xFF", 2)), "%00%FF");
}

TEST(RelayBackoff, QuickFailuresStepThroughTheTableAndALongAttemptStartsOver) {
  RelayBackoff backoff{RelayTimings{}};
  std::vector<RelayTimings::Duration> waits;
  // The fourth attempt lasts one millisecond less than 30s and still counts as quick, so the wait
  // moves on from 8s to 15s. The sixth shows that the last wait repeats.
  for (int i = 0; i < 6; ++i) waits.push_back(backoff.after_attempt(i == 3 ? 29999ms : 10ms));
  const std::vector<RelayTimings::Duration> quick = {2s, 4s, 8s, 15s, 30s, 30s};
  EXPECT_EQ(waits, quick);
  // Exactly 30s is already a long attempt, so the wait drops to 1s and the next quick failure goes
  // on to 2s. A new RelayBackoff starts at 2s when its first attempt fails quickly.
  EXPECT_EQ(backoff.after_attempt(30s), 1s);
  EXPECT_EQ(backoff.after_attempt(0s), 2s);
  EXPECT_EQ(backoff.after_attempt(5min), 1s);
}

TEST(FromRelay, ReadsEachMessageInItsForms) {
  struct Case {
    std::string text;
    FromRelay message;
  };
  // A body may be an object, where field order is free and unknown fields are ignored, or an array
  // giving the fields by position: ["t3","session"] is the token, then the purpose.
  const std::vector<Case> cases = {
      {R"({"registered":{}})", RelayRegistered{}},
      {R"({"registered":{"since":1,"registered":2}})", RelayRegistered{}},
      {R"({"registered":[]})", RelayRegistered{}},
      {" {\"registered\":{}}\r\n\t ", RelayRegistered{}},
      {R"({"open":{"token":"t1","purpose":"pair"}})", RelayOpen{"t1", RelayPurpose::Pair}},
      {R"({"open":{"purpose":"session","extra":[1,{}],"token":"t/2"}})", RelayOpen{"t/2", RelayPurpose::Session}},
      {R"({"open":["t3","session"]})", RelayOpen{"t3", RelayPurpose::Session}},
      {R"({"error":{"reason":"going away"}})", RelayError{"going away"}},
      {R"({"error":["full"]})", RelayError{"full"}},
  };
  for (const Case& c : cases) {
    const auto message = parse_from_relay(c.text);
    ASSERT_TRUE(message) << c.text << ": " << message.error().description;
    EXPECT_EQ(*message, c.message) << c.text;
  }
}

TEST(FromRelay, RefusesAnythingButOneWellFormedMessage) {
  struct Case {
    std::string text;
    std::string error;  // checked when given
  };
  // A repeated known field is refused although unknown ones are ignored, and an array must match
  // the field count: open takes two, so one and three elements both fail. Only whitespace may
  // follow the closing brace.
  const std::vector<Case> cases = {
      {R"("registered")", "invalid type: unit variant, expected struct variant"},
      {R"("hello")", "unknown variant `hello`, expected one of `registered`, `open`, `error`"},
      {R"({"hello":{}})", "unknown variant `hello`, expected one of `registered`, `open`, `error`"},
      {R"({})", ""},
      {R"({"registered":{},"error":{"reason":"x"}})", ""},
      {R"({"registered":null})", ""},
      {R"({"registered":[1]})", ""},
      {R"({"open":{"token":"t"}})", "missing field `purpose`"},
      {R"({"open":{"token":"t","token":"u","purpose":"pair"}})", "duplicate field `token`"},
      {R"({"open":{"token":"t","purpose":"teleport"}})",
       "unknown variant `teleport`, expected one of `session`, `pair`"},
      {R"({"open":{"token":7,"purpose":"pair"}})", ""},
      {R"({"open":["t"]})", ""},
      {R"({"open":["t","pair","x"]})", ""},
      {R"({"error":{}})", "missing field `reason`"},
      {R"({"registered":{}} x)", ""},
      {R"({"registered":{}}{})", ""},
      {"", ""},
      {"[]", ""},
      {"null", ""},
  };
  for (const Case& c : cases) {
    const auto message = parse_from_relay(c.text);
    ASSERT_FALSE(message) << c.text;
    if (!c.error.empty()) {
      EXPECT_EQ(message.error().description, c.error) << c.text;
    }
  }
}

TEST(RelayHello, IsCompactJsonNamingTheKeyInLowercaseHex) {
  crypto::PublicKey key{};
  // Gives each of the 32 bytes its own value, A0 up to BF, so a swapped or missing byte would
  // change the text.
  for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(0xA0 + i);
  EXPECT_EQ(relay_hello(key),
            R"({"hello":{"desktop":"a0a1a2a3a4a5a6a7a8a9aaabacadaeafb0b1b2b3b4b5b6b7b8b9babbbcbdbebf"}})");
}

TEST(RelayText, ControlCharactersAreEscapedForTheLog) {
  EXPECT_EQ(escape_controls("going away"), "going away");
  // A raw line break would let the relay start a log line of its own. The bytes C2 85 are the
  // control character U+0085 and are escaped by code point, while é is kept.
  EXPECT_EQ(escape_controls("bad\nWARN forged\r\t\x1b[31m\x7f\xC2\x85 \xC3\xA9"),
            "bad\\nWARN forged\\r\\t\\u{1b}[31m\\u{7f}\\u{85} \xC3\xA9");
  // The explicit length takes in the zero byte and the lone FF, which is not UTF-8 and comes out
  // as U+FFFD.
  EXPECT_EQ(escape_controls(std::string("a\0b\xFF", 4)), "a\\0b\xEF\xBF\xBD");
}

}  // namespace
}  // namespace tarn::server
