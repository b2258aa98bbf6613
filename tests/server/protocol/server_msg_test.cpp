// Messages to devices byte for byte: every message type, the result forms,
// the string escaping and the float layout on the wire.
#include "server/protocol/server_msg.hpp"

#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

namespace tarn::server {
namespace {

using core::ErrorKind;
using core::new_command_error;

// Pins the serializer's output to exact text. Every test runs a table of cases through
// serialize_server_msg and compares the whole string, so a changed key order, an added space or
// another number form fails. Strings are tried as the desktop_name of a hello and doubles as the
// game_time_s of the game slice built by this helper, so one value varies while the text around it
// stays fixed.
StateMsg game_time_msg(double seconds) {
  return StateMsg{StateSlice{std::optional<core::Game>(core::Game{450, 12, "ARAM", seconds})}};
}

// Missing values are written as null and not dropped: a hello without a catalog still has its
// assets_version key, and an empty result becomes {"Ok":null}. The largest request number is 2^64
// - 1, which a double can't hold (it would round to 18446744073709551616), so ids must be written
// as integers all the way.
TEST(SerializeServerMsg, EveryTypeIsWrittenCompactWithTypeFirst) {
  struct Case {
    const char* name;
    ServerMsg msg;
    std::string expected;
  };
  const Case cases[] = {
      {"hello without a catalog", HelloMsg{1, "Tarn", std::nullopt},
       R"({"type":"hello","protocol":1,"desktop_name":"Tarn","assets_version":null})"},
      {"hello with a catalog", HelloMsg{1, "DESKTOP-7Q2", "14.11.589.9418"},
       R"({"type":"hello","protocol":1,"desktop_name":"DESKTOP-7Q2","assets_version":"14.11.589.9418"})"},
      {"phase slice", StateMsg{StateSlice{core::Phase::Lobby}},
       R"({"type":"state","slice":{"slice":"phase","value":"Lobby"}})"},
      {"phase slice in champion select", StateMsg{StateSlice{core::Phase::ChampSelect}},
       R"({"type":"state","slice":{"slice":"phase","value":"ChampSelect"}})"},
      {"success", ResultMsg{7, {}}, R"({"type":"result","id":7,"result":{"Ok":null}})"},
      {"failure", ResultMsg{8, new_command_error(ErrorKind::InvalidState, "not in champ select")},
       R"({"type":"result","id":8,"result":{"Err":{"kind":"invalid_state","message":"not in champ select"}}})"},
      {"connection lost", ResultMsg{9, new_command_error(ErrorKind::ConnectionLost, "the client went away")},
       R"({"type":"result","id":9,"result":{"Err":{"kind":"connection_lost","message":"the client went away"}}})"},
      {"largest request number", ResultMsg{18446744073709551615u, {}},
       R"({"type":"result","id":18446744073709551615,"result":{"Ok":null}})"},
      {"unsupported", unsupported_result(3),
       R"({"type":"result","id":3,"result":{"Err":{"kind":"unsupported",)"
       R"("message":"Tarn on your PC doesn't support this yet. Update it."}}})"},
      {"heartbeat", HeartbeatMsg{}, R"({"type":"heartbeat"})"},
  };
  for (const Case& c : cases) EXPECT_EQ(serialize_server_msg(c.msg), c.expected) << c.name;
}

// The kind goes out as snake_case text, so ConnectionLost is "connection_lost". The message stays
// "m" throughout, which leaves the kind as the one part that can differ.
TEST(SerializeServerMsg, EveryErrorKindHasItsText) {
  const std::pair<ErrorKind, const char*> kinds[] = {
      {ErrorKind::NotConnected, "not_connected"}, {ErrorKind::InvalidState, "invalid_state"},
      {ErrorKind::Rejected, "rejected"},          {ErrorKind::ConnectionLost, "connection_lost"},
      {ErrorKind::Unsupported, "unsupported"},    {ErrorKind::Internal, "internal"},
  };
  for (const auto& [kind, text] : kinds) {
    EXPECT_EQ(serialize_server_msg(ResultMsg{1, new_command_error(kind, "m")}),
              std::string(R"({"type":"result","id":1,"result":{"Err":{"kind":")") + text + R"(","message":"m"}}})");
  }
}

TEST(SerializeServerMsg, StringsAreEscapedTheStandardWay) {
  struct Case {
    const char* name;
    // A std::string and not a const char*, because one case starts with a NUL byte. That case also
    // passes its length of 4, or the text would end before its first character.
    std::string text;
    std::string written;
  };
  const Case cases[] = {
      {"quote and backslash", R"(a"b\c)", R"("a\"b\\c")"},
      {"short escapes", "\n\r\t\b\f", R"("\n\r\t\b\f")"},
      {"other controls in lower-case hex", std::string("\x00\x01\x1f\x0b", 4), R"("\u0000\u0001\u001f\u000b")"},
      {"delete and slash as themselves", "\x7f/", "\"\x7f/\""},
      {"non-ASCII as UTF-8", "Caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xae", "\"Caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xae\""},
      {"line separators as themselves", "\xe2\x80\xa8", "\"\xe2\x80\xa8\""},
      {"invalid UTF-8 as U+FFFD", "x\xff", "\"x\xef\xbf\xbd\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(serialize_server_msg(HelloMsg{1, c.text, std::nullopt}),
              R"({"type":"hello","protocol":1,"desktop_name":)" + c.written + R"(,"assets_version":null})")
        << c.name;
  }
}

// Whole numbers keep a fraction, so 60.0 is written "60.0" and not "60". 123456789012345.6 is
// written out in full, while 1e16 already takes the exponent form. JSON has no text for NaN or the
// infinities, so these become null.
TEST(SerializeServerMsg, FloatsAreShortestRoundTripAndNeverBare) {
  struct Case {
    double value;
    const char* written;
  };
  const Case cases[] = {
      {1.0, "1.0"},     {60.0, "60.0"},       {12.5, "12.5"},  {754.25, "754.25"},
      {1e21, "1e21"},   {1.5e-7, "1.5e-7"},   {0.1, "0.1"},    {-3.0, "-3.0"},
      {1e16, "1e16"},   {123456789012345.6, "123456789012345.6"},
      {std::nan(""), "null"}, {std::numeric_limits<double>::infinity(), "null"},
      {-std::numeric_limits<double>::infinity(), "null"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(serialize_server_msg(game_time_msg(c.value)),
              std::string(R"({"type":"state","slice":{"slice":"game","value":{"queue_id":450,"map_id":12,)"
                          R"("game_mode":"ARAM","game_time_s":)") +
                  c.written + "}}}")
        << c.value;
  }
}

}  // namespace
}  // namespace tarn::server
