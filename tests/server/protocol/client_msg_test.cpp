// Reading device messages: the tag anywhere, the array form, the request
// number's rules, and what becomes of a message that does not read (an
// "unsupported" answer or the end of the session), for any bytes at all.
#include "server/protocol/client_msg.hpp"

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tarn::server {
namespace {

using namespace core::commands;

// A complete JSON value by itself, so that one appended letter makes a text whose only problem is
// the trailing byte.
const std::string kLeaveLobby = R"({"cmd":"leave_lobby"})";

// What the session does with a message, as one comparable text:
// "command {id} {name}", "unsupported {id}" or "close".
std::string decision(std::string_view bytes) {
  // The result holds one of three alternatives. The first two are tested for by type, and what is
  // neither of them ends the session.
  const DeviceMessage message = read_device_message(bytes);
  if (const auto* msg = std::get_if<ClientMsg>(&message)) {
    return "command " + std::to_string(msg->id) + " " + std::string(core::command_name(msg->cmd));
  }
  if (const auto* unsupported = std::get_if<UnsupportedMessage>(&message)) {
    return "unsupported " + std::to_string(unsupported->id);
  }
  return "close";
}

TEST(DeserializeClientMsg, ReadsTheCommandWhereverTheTagStands) {
  struct Case {
    const char* name;
    std::string text;
    ClientMsg expected;
  };
  // The row with extra keys hides a "type" and an "id" inside another value, so it also shows that
  // only keys of the outer object count. In the array form the position stands in for the key:
  // type, number, command. The largest number is 2^64 - 1, the top of the unsigned 64-bit range.
  const Case cases[] = {
      {"the example", R"({"type":"command","id":7,"cmd":{"cmd":"leave_lobby"}})", {7, LeaveLobby{}}},
      {"tag last", R"({"id":3,"cmd":{"cmd":"leave_lobby"},"type":"command"})", {3, LeaveLobby{}}},
      {"tag between", R"({"id":3,"type":"command","cmd":{"cmd":"leave_lobby"}})", {3, LeaveLobby{}}},
      {"extra keys ignored",
       R"({"type":"command","v":{"type":"x","id":-1},"id":3,"cmd":{"cmd":"leave_lobby"},"id2":[1,{}],"zz":null})",
       {3, LeaveLobby{}}},
      {"array form", R"(["command",3,{"cmd":"leave_lobby"}])", {3, LeaveLobby{}}},
      {"command with fields", R"({"type":"command","id":5,"cmd":{"cmd":"kick","summoner_id":42}})",
       {5, Kick{42}}},
      {"largest request number", R"({"type":"command","id":18446744073709551615,"cmd":{"cmd":"leave_lobby"}})",
       {18446744073709551615u, LeaveLobby{}}},
      {"request number zero", R"({"type":"command","id":0,"cmd":{"cmd":"leave_lobby"}})", {0, LeaveLobby{}}},
      {"white space around", " \t\r\n{\"type\" : \"command\", \"id\" : 3, \"cmd\" : {\"cmd\":\"leave_lobby\"}}\n ",
       {3, LeaveLobby{}}},
  };
  for (const Case& c : cases) {
    const auto msg = deserialize_client_msg(c.text);
    // The result is dereferenced on the next line, so a failure must stop the test here.
    ASSERT_TRUE(msg) << c.name << ": " << msg.error().description;
    EXPECT_EQ(*msg, c.expected) << c.name;
  }
}

TEST(DeserializeClientMsg, ErrorsNameTheFirstProblem) {
  struct Case {
    const char* name;
    std::string text;
    std::string error;
  };
  // Each expected text is a prefix. The tag is judged before the other fields wherever it stands:
  // with id -1 ahead of the type "nope", the error is about the type. Array lengths leave out the
  // tag, so an array of two reports length 1 and one of four reports length 3.
  const Case cases[] = {
      {"not an object or array", "3", "invalid type: integer `3`, expected internally tagged enum ClientMsg"},
      {"no tag", R"({"id":3,"cmd":{"cmd":"leave_lobby"}})", "missing field `type`"},
      {"empty array", "[]", "missing field `type`"},
      {"unknown type", R"({"type":"subscribe","id":3})", "unknown variant `subscribe`, expected one of `command`"},
      {"tag not a string", R"({"type":0,"id":3,"cmd":{"cmd":"leave_lobby"}})",
       "invalid type: integer `0`, expected a string"},
      {"tag twice", R"({"type":"command","id":3,"type":"command","cmd":{"cmd":"leave_lobby"}})",
       "duplicate field `type`"},
      {"bad tag before the fields", R"({"id":-1,"type":"nope"})", "unknown variant `nope`, expected one of `command`"},
      {"no cmd", R"({"type":"command","id":3})", "missing field `cmd`"},
      {"no id", R"({"type":"command","cmd":{"cmd":"leave_lobby"}})", "missing field `id`"},
      {"id twice", R"({"type":"command","id":3,"id":4,"cmd":{"cmd":"leave_lobby"}})", "duplicate field `id`"},
      {"negative id", R"({"type":"command","id":-1,"cmd":{"cmd":"leave_lobby"}})",
       "invalid value: integer `-1`, expected u64"},
      {"id with a fraction", R"({"type":"command","id":3.0,"cmd":{"cmd":"leave_lobby"}})",
       "invalid type: floating point `3.0`, expected u64"},
      {"id as text", R"({"type":"command","id":"3","cmd":{"cmd":"leave_lobby"}})",
       "invalid type: string \"3\", expected u64"},
      {"unknown command", R"({"type":"command","id":3,"cmd":{"cmd":"fly"}})",
       "unknown variant `fly`, expected one of `create_lobby`"},
      {"array of two", R"(["command",3])",
       "invalid length 1, expected struct variant ClientMsg::Command with 2 elements"},
      {"array of four", R"(["command",3,{"cmd":"leave_lobby"},4])",
       "invalid length 3, expected 2 elements in sequence"},
      {"trailing bytes", kLeaveLobby + "x", ""},
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    const auto msg = deserialize_client_msg(c.text);
    ASSERT_FALSE(msg) << c.name;
    // Parse errors keep the JSON parser's own wording; only their presence counts.
    EXPECT_TRUE(msg.error().description.starts_with(c.error)) << c.name << ": " << msg.error().description;
    // Every text starts with the empty string, so for the rows that expect "" this is the check
    // that counts.
    EXPECT_FALSE(msg.error().description.empty()) << c.name;
  }
}

// A message that is no valid command still gets an answer if its bytes are one whole JSON object
// with a request number fitting 64 unsigned bits. Without such a number there is nothing to
// address the answer to, and the session ends.
TEST(ReadDeviceMessage, AnswersUnsupportedOnlyWithAUsableRequestNumber) {
  // One complete member without the outer braces, so that rows can put it after their own fields
  // and add the closing brace, or leave out what they need to.
  const std::string leave = R"("cmd":{"cmd":"leave_lobby"})";
  struct Case {
    const char* name;
    std::string bytes;
    std::string decision;
  };
  // With a repeated id the last one decides: -1 then 3 gives "unsupported 3", while 3 then -1
  // closes. The spellings 3.0, 3e0 and -0 are no usable numbers although their values are whole,
  // and 18446744073709551616 is one past the largest. The array form has no fallback: it is a
  // command or it closes. The row with the trailing NUL passes a length, because a plain literal
  // would end at that byte.
  const Case cases[] = {
      {"a command", R"({"type":"command","id":3,)" + leave + "}", "command 3 leave_lobby"},
      {"array form of three", R"(["command",3,{"cmd":"leave_lobby"}])", "command 3 leave_lobby"},
      {"largest id echoed", R"({"type":"command","id":18446744073709551615,"cmd":{"cmd":"fly"}})",
       "unsupported 18446744073709551615"},
      {"unknown command", R"({"type":"command","id":3,"cmd":{"cmd":"fly"}})", "unsupported 3"},
      {"unknown type", R"({"type":"subscribe","id":3})", "unsupported 3"},
      {"no cmd", R"({"type":"command","id":3})", "unsupported 3"},
      {"no type", R"({"id":3,)" + leave + "}", "unsupported 3"},
      {"mistyped field", R"({"type":"command","id":3,"cmd":{"cmd":"kick","summoner_id":"x"}})", "unsupported 3"},
      {"id twice, the last one counts", R"({"type":"command","id":-1,"id":3,)" + leave + "}", "unsupported 3"},
      {"id twice, the last one unusable", R"({"type":"command","id":3,"id":-1,)" + leave + "}", "close"},
      {"array form of four", R"(["command",3,{"cmd":"leave_lobby"},4])", "close"},
      {"array form with an unknown command", R"(["command",3,{"cmd":"fly"}])", "close"},
      {"id -1", R"({"type":"command","id":-1,)" + leave + "}", "close"},
      {"id 3.0", R"({"type":"command","id":3.0,)" + leave + "}", "close"},
      {"id 3e0", R"({"type":"command","id":3e0,"cmd":{"cmd":"fly"}})", "close"},
      {"id -0", R"({"type":"command","id":-0,"cmd":{"cmd":"fly"}})", "close"},
      {"id past 64 bits", R"({"type":"command","id":18446744073709551616,"cmd":{"cmd":"fly"}})", "close"},
      {"id as text", R"({"type":"command","id":"3","cmd":{"cmd":"fly"}})", "close"},
      {"no id", R"({"type":"command","cmd":{"cmd":"fly"}})", "close"},
      {"trailing bytes", R"({"type":"command","id":3,)" + leave + "}x", "close"},
      {"a second value", R"({"type":"command","id":3,)" + leave + "}{}", "close"},
      {"trailing NUL", R"({"type":"command","id":3,)" + leave + std::string("}\0", 2), "close"},
      {"empty", "", "close"},
      {"white space only", " \t\r\n", "close"},
      {"form feed is no white space", "\f" R"({"type":"command","id":3,)" + leave + "}", "close"},
      {"byte order mark", "\xEF\xBB\xBF" R"({"type":"command","id":3,)" + leave + "}", "close"},
      {"invalid UTF-8 in a string", R"({"type":"command","id":3,"cmd":{"cmd":"send_chat","body":")" "\xff\"}}",
       "close"},
      {"raw control character in a string", R"({"type":"command","id":3,"x":")" + std::string("\0", 1) + "\"}",
       "close"},
      {"number beyond a double", R"({"type":"command","id":3,"x":1e400})", "close"},
      {"a bare string", R"("command")", "close"},
      {"null", "null", "close"},
      {"cut short", R"({"type":"command","id":3,)", "close"},
  };
  for (const Case& c : cases) EXPECT_EQ(decision(c.bytes), c.decision) << c.name;
}

TEST(ReadDeviceMessage, NestingOf128IsRefused) {
  const auto nested = [](std::size_t depth) {
    // The message object is level 1, "x" adds the rest.
    return R"({"type":"command","id":3,"cmd":{"cmd":"leave_lobby"},"x":)" + std::string(depth - 1, '[') +
           std::string(depth - 1, ']') + "}";
  };
  // Depth 127 is the object plus 126 arrays and still reads; one more array gives 128 and the
  // whole message is refused, although its command is valid.
  EXPECT_EQ(decision(nested(127)), "command 3 leave_lobby");
  EXPECT_EQ(decision(nested(128)), "close");
  // Never closed, so these could not be read in any case. What matters is that a hundred thousand
  // open levels end in a refusal and do not exhaust the stack.
  EXPECT_EQ(decision(std::string(100000, '[')), "close");
  EXPECT_EQ(decision(std::string(100000, '{')), "close");
}

TEST(ReadDeviceMessage, LargeValuesAreReadOrRefusedWhole) {
  const std::string body(200000, 'a');
  const DeviceMessage chat =
      read_device_message(R"({"type":"command","id":9,"cmd":{"cmd":"send_chat","body":")" + body + "\"}}");
  ASSERT_TRUE(std::holds_alternative<ClientMsg>(chat));
  // Compared in full, so a body cut off at some buffer size would fail.
  EXPECT_EQ(std::get<SendChat>(std::get<ClientMsg>(chat).cmd).body, body);

  EXPECT_EQ(decision(R"({"type":"command","id":)" + std::string(5000, '9') + "}"), "close");
  // Five thousand digits exceed the range of a double, about 1.8e308, so the text as a whole does
  // not parse and the usable id 3 cannot save it.
  EXPECT_EQ(decision(R"({"type":"command","id":3,"cmd":{"cmd":"create_lobby","queue_id":)" +
                     std::string(5000, '9') + "}}"),
            "close")
      << "a number beyond a double is no JSON";
  // Thirty digits are about 1e30, which a double can hold. The JSON is therefore valid and only
  // the field does not fit, so the message is answered under its id.
  EXPECT_EQ(decision(R"({"type":"command","id":3,"cmd":{"cmd":"create_lobby","queue_id":)" +
                     std::string(30, '9') + "}}"),
            "unsupported 3");
}

// Whatever the bytes, the answer is one of the three, and the two readers
// agree on what is a command.
TEST(ReadDeviceMessage, AnyBytesGiveADecision) {
  // Starting from well-formed messages keeps the edited bytes close to the border between readable
  // and not, where purely random bytes would seldom land.
  const std::vector<std::string> seeds = {
      R"({"type":"command","id":7,"cmd":{"cmd":"leave_lobby"}})",
      R"(["command",3,{"cmd":"save_rune_page","page":{"id":1,"name":"x","primary_style":8100,"sub_style":8300,"perks":[1,2],"editable":true}}])",
      R"({"type":"command","id":3,"cmd":{"cmd":"swap","kind":"trade","id":-5,"action":"accept"}})",
  };
  // A fixed seed gives the same sequence on every run, so a failing round can be repeated.
  std::mt19937 random(12);
  // JSON punctuation, digits and letters from the keys, together with a NUL and two bytes that are
  // no valid UTF-8 by themselves.
  constexpr char kAlphabet[] = "{}[]\",:0123456789-+.eE \\u\x00\xff\xc3typecmdidcommand";
  // The length is given because the text contains a NUL, at which a plain conversion would stop;
  // the 1 taken off is the literal's own terminator.
  const std::string alphabet(kAlphabet, sizeof kAlphabet - 1);
  for (int round = 0; round < 20000; ++round) {
    std::string bytes = seeds[round % seeds.size()];
    const int edits = 1 + static_cast<int>(random() % 4);
    // Deletions can empty the text, and the remainder by a size of zero would be undefined, so the
    // editing stops there.
    for (int e = 0; e < edits && !bytes.empty(); ++e) {
      const std::size_t at = random() % bytes.size();
      const char c = alphabet[random() % alphabet.size()];
      switch (random() % 3) {
        case 0: bytes[at] = c; break;
        case 1: bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at), c); break;
        // Removes one to three bytes. Near the end erase takes only what is left, so the count
        // needs no check.
        default: bytes.erase(at, 1 + random() % 3);
      }
    }
    const DeviceMessage message = read_device_message(bytes);
    // The session's reader adds the fallback to "unsupported" or close but must not change what
    // counts as a command, so the stricter reader has to succeed in exactly the same rounds.
    EXPECT_EQ(std::holds_alternative<ClientMsg>(message), deserialize_client_msg(bytes).has_value()) << bytes;
  }
}

}  // namespace
}  // namespace tarn::server
