// CommandError: how League client failures map to what the user sees, and
// the error's JSON form.
#include "core/commands/error.hpp"

#include <gtest/gtest.h>

#include "common/json_record_write.hpp"

namespace tarn::core {
namespace {

// Checks how a CommandError comes about and how it is written out. from_lcu_error makes an error
// status from the League client Rejected, with the client's own message, and makes the other
// failures Internal, with text such as "http: Connection refused". The constructors pair a kind
// with a given text, and json::to_text turns that pair into the JSON form.
TEST(FromLcuError, ClientRefusalsAreRejectedWithTheClientsMessageOnly) {
  struct Case {
    lcu::LcuError error;
    ErrorKind kind;
    std::string message;
  };
  // Method, path and status stay out of the message: the first row passes POST, a path and 500,
  // and just "Failed to create lobby" is left. An empty message stays empty and gets no default
  // text. other() adds no prefix, unlike http(), websocket(), tls() and json().
  const Case cases[] = {
      {lcu::LcuError::status("POST", "/lol-lobby/v2/lobby", 500, "Failed to create lobby"), ErrorKind::Rejected,
       "Failed to create lobby"},
      {lcu::LcuError::status("DELETE", "/lol-lobby/v2/lobby", 404, R"({"errorCode":"RPC_ERROR"})"),
       ErrorKind::Rejected, R"({"errorCode":"RPC_ERROR"})"},
      {lcu::LcuError::status("PUT", "/x", 400, ""), ErrorKind::Rejected, ""},
      {lcu::LcuError::http("Connection refused"), ErrorKind::Internal, "http: Connection refused"},
      {lcu::LcuError::websocket("closed"), ErrorKind::Internal, "websocket: closed"},
      {lcu::LcuError::tls("certificate verify failed"), ErrorKind::Internal, "tls: certificate verify failed"},
      {lcu::LcuError::json("invalid type: null, expected i32"), ErrorKind::Internal,
       "json: invalid type: null, expected i32"},
      {lcu::LcuError::other("auth header: failed to parse header value"), ErrorKind::Internal,
       "auth header: failed to parse header value"},
  };
  for (const Case& c : cases) {
    // The cases have no name, so the error's own text labels a failing row.
    EXPECT_EQ(from_lcu_error(c.error), (CommandError{c.kind, c.message})) << c.error.to_string();
  }
}

TEST(CommandErrorConstructors, CopyTheTextUnderTheirKind) {
  EXPECT_EQ(invalid_state_error("not in a lobby"), (CommandError{ErrorKind::InvalidState, "not in a lobby"}));
  EXPECT_EQ(new_command_error(ErrorKind::Unsupported, "unknown command"),
            (CommandError{ErrorKind::Unsupported, "unknown command"}));
  EXPECT_EQ(new_command_error(ErrorKind::NotConnected, "League client not connected").message,
            "League client not connected");
}

TEST(CommandErrorJson, KindComesBeforeMessage) {
  struct Case {
    ErrorKind kind;
    const char* json;
  };
  const Case cases[] = {
      {ErrorKind::NotConnected, R"({"kind":"not_connected","message":"m \"q\""})"},
      {ErrorKind::InvalidState, R"({"kind":"invalid_state","message":"m \"q\""})"},
      {ErrorKind::Rejected, R"({"kind":"rejected","message":"m \"q\""})"},
      {ErrorKind::ConnectionLost, R"({"kind":"connection_lost","message":"m \"q\""})"},
      {ErrorKind::Unsupported, R"({"kind":"unsupported","message":"m \"q\""})"},
      {ErrorKind::Internal, R"({"kind":"internal","message":"m \"q\""})"},
  };
  // The quotes in the message make each row check escaping as well. Comparing text instead of
  // parsed values is what makes the key order count.
  for (const Case& c : cases) EXPECT_EQ(json::to_text(new_command_error(c.kind, "m \"q\"")), c.json);
}

}  // namespace
}  // namespace tarn::core
