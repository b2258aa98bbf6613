/*
 * Tests parse_event, which turns the text of one WebSocket message into a payload with a URI, an
 * event type and JSON data. Valid messages are arrays of the number 8, a topic string and a
 * payload, where the payload may be an object or an array. The tables cover the accepted forms,
 * the near misses that must give nothing, the different treatment of repeated keys inside and
 * outside the data, and the nesting limit. Refusal is an empty result, so the tests need no error
 * text.
 */
#include "lcu/event_frames.hpp"

#include <gtest/gtest.h>

namespace tarn::lcu {
namespace {

constexpr const char* kLobbyUpdate =
    R"([8,"OnJsonApiEvent",{"uri":"/lol-lobby/v2/lobby","eventType":"Update","data":{"a":1}}])";

TEST(ParseEvent, ReadsAnEventMessage) {
  auto payload = parse_event(kLobbyUpdate);
  ASSERT_TRUE(payload);
  EXPECT_EQ(payload->uri, "/lol-lobby/v2/lobby");
  EXPECT_EQ(payload->event_type, EventType::Update);
  EXPECT_EQ(payload->data, json::Value({{"a", 1}}));
}

TEST(ParseEvent, ReadsEveryPayloadForm) {
  struct Case {
    const char* name;
    const char* text;
    EventType type;
    const char* data;
  };
  // The topic may be any string, even an empty one. A missing data member and an explicit null
  // give the same result. The event type may also be an object with one member whose value is
  // null, and an array payload holds URI, type and optional data by position.
  const Case cases[] = {
      {"no data member", R"([8,"OnJsonApiEvent",{"uri":"/p","eventType":"Create"}])", EventType::Create, "null"},
      {"data null", R"([8,"OnJsonApiEvent",{"uri":"/p","eventType":"Create","data":null}])", EventType::Create, "null"},
      {"members in any order, extras skipped",
       R"([8,"x",{"extra":{"deep":[1,{"k":2}]},"data":[1],"eventType":"Delete","uri":"/p"}])", EventType::Delete,
       "[1]"},
      {"empty topic", R"([8,"",{"uri":"/p","eventType":"Update","data":2}])", EventType::Update, "2"},
      {"event type as one-member object", R"([8,"t",{"uri":"/p","eventType":{"Delete":null}}])", EventType::Delete,
       "null"},
      {"array payload of two", R"([8,"t",["/p","Delete"]])", EventType::Delete, "null"},
      {"array payload of three", R"([8,"t",["/p","Update",{"b":true}]])", EventType::Update, R"({"b":true})"},
      {"white space around", " \r\n\t[8,\"t\",{\"uri\":\"/p\",\"eventType\":\"Update\"}] \n", EventType::Update,
       "null"},
  };
  for (const Case& c : cases) {
    auto payload = parse_event(c.text);
    ASSERT_TRUE(payload) << c.name;
    EXPECT_EQ(payload->uri, "/p") << c.name;
    EXPECT_EQ(payload->event_type, c.type) << c.name;
    // Compares the data as dumped text, so a failure prints readable JSON.
    EXPECT_EQ(json::dump(payload->data), c.data) << c.name;
  }
}

TEST(ParseEvent, GivesNothingForAnythingElse) {
  const char* good_payload = R"({"uri":"/p","eventType":"Update"})";
  // Most entries wrap a good payload, so only the part around it can be the reason for refusal.
  // The first number must be written as the integer 8: 8.0 and 8e0 have the same value and are
  // still refused. Nothing but white space may follow the message, and event type names must match
  // in case.
  const std::string cases[] = {
      std::string(kSubscribeMessage),
      std::string(R"([5,"OnJsonApiEvent",)") + good_payload + "]",
      std::string(R"([8.0,"t",)") + good_payload + "]",
      std::string(R"([8e0,"t",)") + good_payload + "]",
      std::string(R"([-8,"t",)") + good_payload + "]",
      std::string(R"([256,"t",)") + good_payload + "]",
      std::string(R"(["8","t",)") + good_payload + "]",
      std::string(R"([8,5,)") + good_payload + "]",
      std::string(R"([8,"t",)") + good_payload + ",1]",
      R"([8,"t"])",
      "[]",
      "{}",
      "",
      "not json",
      std::string(R"([8,"t",)") + good_payload + "]x",
      std::string(R"([8,"t",)") + good_payload + "][]",
      R"([8,"t",{"uri":"/p","eventType":"update"}])",
      R"([8,"t",{"uri":"/p","eventType":"UPDATE"}])",
      R"([8,"t",{"uri":"/p","eventType":{"Delete":1}}])",
      R"([8,"t",{"uri":"/p","eventType":{"Delete":null,"Update":null}}])",
      R"([8,"t",{"uri":"/p","eventType":{}}])",
      R"([8,"t",{"uri":"/p","eventType":3}])",
      R"([8,"t",{"uri":"/p","uri":"/q","eventType":"Update"}])",
      R"([8,"t",{"eventType":"Update"}])",
      R"([8,"t",{"uri":"/p"}])",
      R"([8,"t",{"uri":5,"eventType":"Update"}])",
      R"([8,"t",["/p"]])",
      R"([8,"t",["/p","Update",1,2]])",
      R"([8,"t","payload"])",
      R"([8,"t",null])",
  };
  for (const std::string& text : cases) EXPECT_FALSE(parse_event(text)) << text;
}

TEST(ParseEvent, RefusesRepeatedKeysOnlyAmongThePayloadsOwnMembers) {
  struct Case {
    const char* name;
    const char* text;
    const char* data;  // none when the frame gives nothing
  };
  // Inside the data or a skipped member a repeat is harmless and the last value wins, so
  // {"a":1,"a":2} becomes {"a":2}. Directly in the payload object any repeat refuses the frame,
  // even when both values are equal or the member would be skipped.
  const Case cases[] = {
      {"repeat inside data", R"([8,"t",{"uri":"/p","eventType":"Update","data":{"a":1,"a":2}}])", R"({"a":2})"},
      {"repeat deep inside data", R"([8,"t",{"uri":"/p","eventType":"Update","data":[{"b":{"c":1,"c":1}}]}])",
       R"([{"b":{"c":1}}])"},
      {"repeat inside a skipped member", R"([8,"t",{"extra":{"k":1,"k":2},"uri":"/p","eventType":"Update"}])",
       "null"},
      {"repeat inside the data of an array payload", R"([8,"t",["/p","Update",{"a":1,"a":2}]])", R"({"a":2})"},
      {"repeated uri", R"([8,"t",{"uri":"/p","eventType":"Update","uri":"/p"}])", nullptr},
      {"repeated data", R"([8,"t",{"uri":"/p","eventType":"Update","data":1,"data":2}])", nullptr},
      {"repeated skipped member", R"([8,"t",{"uri":"/p","eventType":"Update","x":1,"x":1}])", nullptr},
  };
  for (const Case& c : cases) {
    auto payload = parse_event(c.text);
    // Handled before the comparison below, since comparing a string with a null pointer is
    // undefined behaviour.
    if (c.data == nullptr) {
      EXPECT_FALSE(payload) << c.name;
      continue;
    }
    ASSERT_TRUE(payload) << c.name;
    EXPECT_EQ(payload->uri, "/p") << c.name;
    EXPECT_EQ(json::dump(payload->data), c.data) << c.name;
  }
}

TEST(ParseEvent, AcceptsNestingUpTo127Levels) {
  // The outer array is level 1 and the payload object level 2.
  const auto frame = [](std::size_t data_depth) {
    // Opens data_depth arrays and closes them all, which gives valid JSON whose only special
    // feature is its depth.
    return R"([8,"t",{"uri":"/p","eventType":"Update","data":)" + std::string(data_depth, '[') +
           std::string(data_depth, ']') + "}]";
  };
  // Two outer levels plus 125 arrays make 127, the deepest accepted; 126 arrays make 128 and are
  // refused.
  EXPECT_TRUE(parse_event(frame(125)));
  EXPECT_FALSE(parse_event(frame(126)));
}

}  // namespace
}  // namespace tarn::lcu
