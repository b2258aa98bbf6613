// A device session after its handshake: the greeting, the view's changes,
// commands and their results, and every way the session ends.
#include <algorithm>
#include <functional>
#include <map>
#include <set>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "server/protocol/server_msg.hpp"
#include "server/protocol/state_diff.hpp"
#include "server/session/session.hpp"
#include "server/session/session_rig.hpp"
#include "support/async_run.hpp"
#include "support/sample_state.hpp"

namespace tarn::server {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using core::CommandError;
using core::CommandResult;
using core::ErrorKind;
using testing::Lines;
using testing::SessionRig;

constexpr std::string_view kLeaveLobby = R"({"cmd":"leave_lobby"})";
// Compared as text, so the order of the keys counts too. The version is null because a default rig
// has no catalog set.
const std::string kHelloWithoutCatalog =
    R"({"type":"hello","protocol":1,"desktop_name":"Test Desktop","assets_version":null})";

// The name sits two levels down: the outer "slice" is the message's payload, the inner one its
// tag. For {"type":"state","slice":{"slice":"phase","value":"Lobby"}} this gives "phase". A line
// without either key makes at() throw.
std::string slice_name(const std::string& line) {
  return nlohmann::json::parse(line).at("slice").at("slice").get<std::string>();
}

// substr cuts at the end of the text, so a text shorter than the prefix compares unequal and is
// never read past its end.
bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

std::size_t count_starting_with(const Lines& lines, std::string_view prefix) {
  // count_if gives a signed difference; the cast lets callers compare with 1u without a sign
  // mismatch.
  return static_cast<std::size_t>(
      std::count_if(lines.begin(), lines.end(), [&](const std::string& line) { return starts_with(line, prefix); }));
}

std::string connected_line(const SessionRig& rig) {
  return fmt::format("device Pixel ({}) connected", rig.device.id);
}

std::string disconnected_line(const SessionRig& rig, std::string_view reason) {
  return fmt::format("device Pixel ({}) disconnected: {}", rig.device.id, reason);
}

// The handshake and the greeting, which the tests after the first take as read.
asio::awaitable<Lines> greeted(SessionRig& rig) {
  co_await rig.open_session();
  // Exactly the whole greeting: one line fewer would leave a slice in the queue for the test's
  // next read, one more would wait for a line that does not come.
  co_return co_await rig.next_lines(14);
}

TEST(DeviceSessionStream, GreetsWithHelloThenEverySliceInOrder) {
  // The rig takes its State by value, so this copy stays here to compute the expected slices from.
  const core::State view = testing::sample_state();
  SessionRig rig(testing::quiet_timings(), view);
  rig.run([&]() -> asio::awaitable<void> {
    const Lines greeting = co_await greeted(rig);
    EXPECT_EQ(greeting[0], kHelloWithoutCatalog);
    Lines expected_slices;
    // Serialized with the server's own function, so this checks the contents against the view but
    // would follow along if the order of full_state changed.
    for (StateSlice& slice : full_state(view)) expected_slices.push_back(serialize_server_msg(StateMsg{std::move(slice)}));
    EXPECT_EQ(Lines(greeting.begin() + 1, greeting.end()), expected_slices);
    Lines names;
    for (std::size_t i = 1; i < greeting.size(); ++i) names.push_back(slice_name(greeting[i]));
    // Spelled out by hand to pin the order itself: a reordering in full_state would change both
    // sides of the comparison above and pass there.
    EXPECT_EQ(names, (Lines{"connection", "phase", "queues", "lobby", "search", "ready_check", "champ_select", "runes",
                            "game", "chat", "friends", "playable", "invites"}));
    // Nothing else: no heartbeat, no state message beyond the snapshot.
    co_await testing::sleep_for(20ms);
    // queued does not wait, so without the sleep before it this would pass simply because the
    // session had not had its turn yet.
    EXPECT_EQ(rig.queued(), std::nullopt);
    EXPECT_EQ(rig.tarn->sessions.live_session_count(), 1u);
    EXPECT_TRUE(rig.tarn->devices->find_by_key(rig.device_key.public_key)->last_seen.has_value());
  });
  // The rig hangs up at the end.
  EXPECT_EQ(testing::session_log(rig), (Lines{connected_line(rig), disconnected_line(rig, "closed by device")}));
  EXPECT_EQ(rig.tarn->sessions.live_session_count(), 0u);
}

TEST(DeviceSessionStream, HelloNamesTheGameVersionOfTheCatalogServed) {
  SessionRig rig;
  // Written before run, since the hello goes out during the greeting. The catalog and the state
  // carry the same version, so the test does not tell which of the two the hello reads.
  rig.tarn->assets.state().write([](assets::AssetState& state) {
    auto catalog = std::make_shared<assets::Catalog>();
    catalog->game_version = "14.24.1";
    state.version = "14.24.1";
    state.catalog = std::move(catalog);
  });
  rig.run([&]() -> asio::awaitable<void> {
    const Lines greeting = co_await greeted(rig);
    EXPECT_EQ(greeting[0], R"({"type":"hello","protocol":1,"desktop_name":"Test Desktop","assets_version":"14.24.1"})");
  });
}

TEST(DeviceSessionStream, SendsOnlyTheSlicesAViewChangeTouches) {
  core::State view = testing::sample_state();
  SessionRig rig(testing::quiet_timings(), view);
  rig.run([&]() -> asio::awaitable<void> {
    co_await greeted(rig);
    // An equal view touches no slice; the session gets the time to answer it.
    rig.core.publish(view);
    co_await testing::sleep_for(20ms);
    // The same local view is changed step by step and published whole; the session has to find the
    // difference itself.
    view.phase = core::Phase::Lobby;
    rig.core.publish(view);
    // Also the check on the equal view: anything sent for it would be queued ahead of this line
    // and be read here instead.
    const std::string phase = co_await rig.next();
    EXPECT_EQ(phase, R"({"type":"state","slice":{"slice":"phase","value":"Lobby"}})");

    // Two slices change in one publish, so two messages follow, in the greeting's order:
    // champ_select before playable. An emptied optional goes out as null, which tells the device
    // to drop what it had. The phase does not come again, as it was already sent.
    view.champ_select.reset();
    view.playable = {103, 22, 1};
    rig.core.publish(view);
    const Lines changed = co_await rig.next_lines(2);
    EXPECT_EQ(changed, (Lines{R"({"type":"state","slice":{"slice":"champ_select","value":null}})",
                              R"({"type":"state","slice":{"slice":"playable","value":[103,22,1]}})"}));
    co_await testing::sleep_for(20ms);
    EXPECT_EQ(rig.queued(), std::nullopt);
  });
}

TEST(DeviceSessionStream, AnswersACommandWithItsResult) {
  SessionRig rig;
  rig.run([&]() -> asio::awaitable<void> {
    co_await greeted(rig);
    co_await rig.send_message(testing::command_message(5, R"({"cmd":"kick","summoner_id":42})"));
    // The request carries its own reply end, so the test decides when the core answers.
    core::CommandRequest request = co_await rig.core.next_request();
    EXPECT_EQ(request.cmd, core::Command(core::commands::Kick{42}));
    // A default CommandResult is success, written as {"Ok":null}.
    request.reply.send(CommandResult());
    const std::string result = co_await rig.next();
    EXPECT_EQ(result, R"({"type":"result","id":5,"result":{"Ok":null}})");
  });
}

TEST(DeviceSessionStream, MatchesResultsAnsweredOutOfOrderById) {
  SessionRig rig;
  rig.run([&]() -> asio::awaitable<void> {
    co_await greeted(rig);
    co_await rig.send_message(testing::command_message(1, kLeaveLobby));
    co_await rig.send_message(testing::command_message(2, R"({"cmd":"kick","summoner_id":7})"));
    core::CommandRequest first = co_await rig.core.next_request();
    core::CommandRequest second = co_await rig.core.next_request();
    // Picked by type, so the test does not depend on the order in which the two commands reach the
    // core.
    core::CommandRequest& kick = std::holds_alternative<core::commands::Kick>(first.cmd) ? first : second;
    core::CommandRequest& leave = std::holds_alternative<core::commands::Kick>(first.cmd) ? second : first;
    kick.reply.send(CommandError{ErrorKind::Rejected, "You cannot kick yourself."});
    // Read before the other command is answered: result 2 has to arrive while command 1 is still
    // open, so a session that held results back to keep their order would hang here.
    const std::string kick_result = co_await rig.next();
    leave.reply.send(CommandResult());
    const std::string leave_result = co_await rig.next();
    EXPECT_EQ(kick_result,
              R"({"type":"result","id":2,"result":{"Err":{"kind":"rejected","message":"You cannot kick yourself."}}})");
    EXPECT_EQ(leave_result, R"({"type":"result","id":1,"result":{"Ok":null}})");
  });
}

TEST(DeviceSessionStream, AnswersWhatItCannotReadButCanNumberAsUnsupportedAndGoesOn) {
  // What these share is an id that can be read, which is enough to address an answer. The last id
  // is 2^64 - 1, the largest that fits, and has to come back digit for digit.
  const Lines messages = {
      R"({"type":"command","id":7,"cmd":{"cmd":"teleport"}})",  // a command of a newer device
      R"({"type":"subscribe","id":8})",                        // a message type of a newer device
      R"({"type":"command","id":18446744073709551615})",       // no command at all
  };
  SessionRig rig;
  rig.run([&]() -> asio::awaitable<void> {
    co_await greeted(rig);
    // All three are sent before any answer is read; the answers are then expected in the order of
    // sending.
    for (const std::string& message : messages) co_await rig.send_message(message);
    const Lines answers = co_await rig.next_lines(3);
    // The common tail of the three answers. Its closing braces end the error, the result and the
    // message, so only the part up to the id is put in front.
    const std::string unsupported =
        R"("result":{"Err":{"kind":"unsupported","message":"Tarn on your PC doesn't support this yet. Update it."}}})";
    EXPECT_EQ(answers, (Lines{R"({"type":"result","id":7,)" + unsupported, R"({"type":"result","id":8,)" + unsupported,
                              R"({"type":"result","id":18446744073709551615,)" + unsupported}));
    // Still open: a command after them runs.
    co_await rig.send_message(testing::command_message(9, kLeaveLobby));
    core::CommandRequest request = co_await rig.core.next_request();
    request.reply.send(CommandResult());
    const std::string result = co_await rig.next();
    EXPECT_EQ(result, R"({"type":"result","id":9,"result":{"Ok":null}})");
  });
  const Lines log = testing::session_log(rig);
  // The colon and space end the number, so that 7 would not also match 70; the text after them is
  // left open.
  EXPECT_EQ(count_starting_with(log, "unsupported command 7: "), 1u);
  EXPECT_EQ(count_starting_with(log, "unsupported command 8: "), 1u);
  EXPECT_EQ(count_starting_with(log, "unsupported command 18446744073709551615: "), 1u);
}

struct UnusableMessage {
  const char* name;
  std::optional<std::string> message;  // none: a text frame
};

// The counterpart of the unsupported answers: with no id to answer to, the session closes. The
// unknown command "teleport" appears in both tests, so it is the id that decides. 3.0 is a number
// but not an integer, 18446744073709551616 is one past the largest 64-bit value, and trailing
// bytes spoil a message whose id could otherwise be read.
TEST(DeviceSessionStream, EndsWithProtocolErrorOnAMessageWithoutAUsableId) {
  const UnusableMessage cases[] = {
      {"no id", R"({"type":"command","cmd":{"cmd":"leave_lobby"}})"},
      {"a negative id", R"({"type":"command","id":-1,"cmd":{"cmd":"teleport"}})"},
      {"a fractional id", R"({"type":"command","id":3.0,"cmd":{"cmd":"teleport"}})"},
      {"a string id", R"({"type":"command","id":"3","cmd":{"cmd":"teleport"}})"},
      {"an id past 64 bits", R"({"type":"command","id":18446744073709551616,"cmd":{"cmd":"teleport"}})"},
      {"not JSON", "leave lobby please"},
      {"an empty message", ""},
      {"bytes after the command", R"({"type":"command","id":3,"cmd":{"cmd":"leave_lobby"}} 3)"},
      {"an array without an id", R"(["command"])"},
      {"a text frame", std::nullopt},
  };
  for (const UnusableMessage& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case ends its session, so each needs a rig of its own.
    SessionRig rig;
    rig.run([&]() -> asio::awaitable<void> {
      co_await greeted(rig);
      // Tests for presence, not for content: the empty message is a present string and goes
      // through the channel, while only nullopt takes the other branch.
      if (c.message) {
        co_await rig.send_message(*c.message);
      } else {
        // Pushed straight into the queue, past the channel: the frame's type alone has to end the
        // session.
        co_await rig.push(InboundFrame::text());
      }
      // The second line shows that the session let go of the socket after its close frame and
      // queued nothing in between.
      const Lines ending = co_await rig.next_lines(2);
      EXPECT_EQ(ending, (Lines{"close 1002 protocol error", "end"}));
      EXPECT_EQ(rig.tarn->sessions.live_session_count(), 0u);
    });
    const Lines log = testing::session_log(rig);
    // A text frame is no message to complain about.
    EXPECT_EQ(count_starting_with(log, "bad client message: "), c.message ? 1u : 0u);
    EXPECT_EQ(log.back(), disconnected_line(rig, "protocol error"));
  }
}

struct BadFrames {
  const char* name;
  // The frames the device sends, made with its channel's next frames.
  std::function<std::vector<crypto::Bytes>(crypto::Bytes valid_frame)> frames;
  // Its length is also the number of lines to read, so it has to run through to "end".
  Lines seen;
};

TEST(DeviceSessionStream, EndsWithDecryptionFailedOnAFrameThatDoesNotDecrypt) {
  // The valid frame holds {"id":1}, which decrypts to a message with an id but no command. This
  // answer therefore shows that a frame got through the channel.
  const std::string unsupported_1 =
      R"({"type":"result","id":1,"result":{"Err":{"kind":"unsupported","message":"Tarn on your PC doesn't support this yet. Update it."}}})";
  const BadFrames cases[] = {
      {"a flipped bit",
       [](crypto::Bytes frame) {
         // One bit in the middle byte is enough, because the encryption authenticates the whole
         // ciphertext.
         frame[frame.size() / 2] ^= 0x01;
         return std::vector<crypto::Bytes>{frame};
       },
       {"close 1008 decryption failed", "end"}},
      {"a replayed frame", [](crypto::Bytes frame) { return std::vector<crypto::Bytes>{frame, frame}; },
       {unsupported_1, "close 1008 decryption failed", "end"}},
      {"a frame cut short",
       [](crypto::Bytes frame) {
         frame.resize(frame.size() - 1);
         return std::vector<crypto::Bytes>{frame};
       },
       {"close 1008 decryption failed", "end"}},
  };
  for (const BadFrames& c : cases) {
    SCOPED_TRACE(c.name);
    SessionRig rig;
    rig.run([&]() -> asio::awaitable<void> {
      co_await greeted(rig);
      // encrypt_frame uses up the channel's next frame without sending it, which leaves it free to
      // be altered. For the replay, the first copy is answered and the second fails, because Noise
      // numbers its messages and the session already expects the next one.
      for (crypto::Bytes& frame : c.frames(rig.encrypt_frame(R"({"id":1})"))) {
        co_await rig.push(InboundFrame::binary(std::move(frame)));
      }
      const Lines seen = co_await rig.next_lines(c.seen.size());
      EXPECT_EQ(seen, c.seen);
    });
    const Lines log = testing::session_log(rig);
    // Once even where two frames were pushed: the session ends at the first that fails.
    EXPECT_EQ(count_starting_with(log, "undecryptable frame: "), 1u);
    EXPECT_EQ(log.back(), disconnected_line(rig, "decryption failed"));
  }
}

// The channel refuses a message past the limit at its first chunk over it,
// so a device cannot make the session buffer or parse anything larger.
TEST(DeviceSessionStream, AMessageLargerThanAnyCommandIsRefusedBeforeItIsRead) {
  const std::string unsupported_1 =
      R"({"type":"result","id":1,"result":{"Err":{"kind":"unsupported","message":"Tarn on your PC doesn't support this yet. Update it."}}})";
  // Builds valid JSON of exactly `size` bytes: a prefix of 15, the padding, and 2 to close. For
  // 100 that is 15 + 83 + 2. A size under 17 would wrap the unsigned subtraction.
  const auto message_of = [](std::size_t size) {
    const std::string prefix = R"({"id":1,"pad":")";
    return prefix + std::string(size - prefix.size() - 2, 'a') + R"("})";
  };
  struct Case {
    const char* name;
    std::string message;
    Lines seen;
  };
  // The two sizes differ by one byte to pin the limit from both sides. At the limit the answer
  // with id 1 shows that the message was read to its end; a byte over, the close is the channel's
  // 1008 and not the 1002 of a message that does not parse.
  const Case cases[] = {
      {"at the limit", message_of(kMaxDeviceMessage), {unsupported_1}},
      {"a byte over", message_of(kMaxDeviceMessage + 1), {"close 1008 decryption failed", "end"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SessionRig rig;
    rig.run([&]() -> asio::awaitable<void> {
      co_await greeted(rig);
      co_await rig.send_message(c.message);
      const Lines seen = co_await rig.next_lines(c.seen.size());
      EXPECT_EQ(seen, c.seen);
    });
  }
}

// `close` is the line the device sees, code included; `reason` is how the log line ends.
struct Ending {
  const char* name;
  std::function<void(SessionRig&)> cause;
  std::string close;
  std::string_view reason;
};

TEST(DeviceSessionStream, EachEndingClosesWithItsCodeAndLeavesTheRegistry) {
  // Dropping only the incoming side leaves the outgoing one in place, which is why even a device
  // that closed still gets a close frame here.
  const Ending cases[] = {
      {"the device is revoked",
       [](SessionRig& rig) {
         EXPECT_EQ(rig.tarn->sessions.close_device_sessions(rig.device.id), 1u);
         // Gone from the registry at once, not when the session gets round to it.
         EXPECT_EQ(rig.tarn->sessions.live_session_count(), 0u);
       },
       "close 4002 device revoked", "device revoked"},
      {"the core stops publishing", [](SessionRig& rig) { rig.core.stop_publishing(); },
       "close 1001 Tarn is shutting down", "Tarn is shutting down"},
      {"the device closes the connection", [](SessionRig& rig) { rig.drop_inbound(); }, "close 1000 closed by device",
       "closed by device"},
  };
  for (const Ending& c : cases) {
    SCOPED_TRACE(c.name);
    SessionRig rig;
    rig.run([&]() -> asio::awaitable<void> {
      co_await greeted(rig);
      EXPECT_EQ(rig.tarn->sessions.live_session_count(), 1u);
      c.cause(rig);
      const Lines ending = co_await rig.next_lines(2);
      EXPECT_EQ(ending, (Lines{c.close, "end"}));
      EXPECT_EQ(rig.tarn->sessions.live_session_count(), 0u);
    });
    EXPECT_EQ(testing::session_log(rig), (Lines{connected_line(rig), disconnected_line(rig, c.reason)}));
  }
}

TEST(DeviceSessionStream, APumpThatEndedEndsTheSession) {
  SessionRig rig;
  rig.run([&]() -> asio::awaitable<void> {
    co_await greeted(rig);
    // With both ends gone there is no queue left to read a close frame from, so the test waits for
    // the session itself. The log gives the same reason as for a device that closed.
    rig.drop_pump();
    co_await rig.wait_until_ended();
    EXPECT_EQ(rig.tarn->sessions.live_session_count(), 0u);
  });
  EXPECT_EQ(testing::session_log(rig).back(), disconnected_line(rig, "closed by device"));
}

TEST(DeviceSessionStream, ResultsOfCommandsStillRunningAtTheEndAreDropped) {
  SessionRig rig;
  rig.run([&]() -> asio::awaitable<void> {
    co_await greeted(rig);
    co_await rig.send_message(testing::command_message(1, kLeaveLobby));
    // Taken before the revocation, so the command is certain to be running when the session ends,
    // and its reply end outlives the session.
    core::CommandRequest request = co_await rig.core.next_request();
    rig.tarn->sessions.close_device_sessions(rig.device.id);
    const Lines ending = co_await rig.next_lines(2);
    // No result line comes before the close, although command 1 is still open.
    EXPECT_EQ(ending, (Lines{"close 4002 device revoked", "end"}));
    // The command still reached the core; its answer goes nowhere.
    EXPECT_EQ(request.cmd, core::Command(core::commands::LeaveLobby{}));
    // Answered after the session let go of the socket. run still has to see all tasks end, so one
    // left behind by this answer would exceed its limit.
    request.reply.send(CommandResult());
  });
}

// The stand-in core's answer to kick N: an error naming N, so that each
// result shows which command it answers.
CommandResult kick_answer(const core::Command& command) {
  // std::get throws for any command other than a kick, so this fits only tests that send nothing
  // else.
  const auto& kick = std::get<core::commands::Kick>(command);
  return CommandError{ErrorKind::Rejected, fmt::format("no {}", kick.summoner_id)};
}

asio::awaitable<void> send_kicks(SessionRig& rig, std::uint64_t count) {
  for (std::uint64_t id = 0; id < count; ++id) {
    // The id doubles as the summoner id, which ties result N to the text "no N". Doubled braces
    // are fmt's escape: id 3 gives {"cmd":"kick","summoner_id":3}.
    co_await rig.send_message(testing::command_message(id, fmt::format(R"({{"cmd":"kick","summoner_id":{}}})", id)));
  }
}

// Takes every command before answering any, then answers them last first.
asio::awaitable<void> answer_last_first(SessionRig& rig, std::size_t count) {
  // Holding all requests keeps `count` commands open at once; a session that took no more until
  // some were answered would stall here.
  std::vector<core::CommandRequest> taken;
  while (taken.size() < count) taken.push_back(co_await rig.core.next_request());
  for (auto request = taken.rbegin(); request != taken.rend(); ++request) {
    request->reply.send(kick_answer(request->cmd));
  }
}

TEST(DeviceSessionStream, AFloodOfCommandsIsAnsweredInFullAndTheSessionStaysResponsive) {
  constexpr std::size_t kCommands = 1000;
  SessionRig rig;
  rig.run(
      [&]() -> asio::awaitable<void> {
        co_await greeted(rig);
        // Sending and answering run beside the reading below. No answer comes before the last
        // command is taken, so reading first in a single sequence would wait forever.
        asio::co_spawn(rig.io, send_kicks(rig, kCommands), asio::detached);
        asio::co_spawn(rig.io, answer_last_first(rig, kCommands), asio::detached);
        std::map<std::uint64_t, std::string> errors;
        for (std::size_t i = 0; i < kCommands; ++i) {
          const nlohmann::json result = nlohmann::json::parse(co_await rig.next());
          const auto id = result.at("id").get<std::uint64_t>();
          // emplace reports false when the id is already there, which catches a result sent twice.
          EXPECT_TRUE(errors.emplace(id, result.at("result").at("Err").at("message").get<std::string>()).second)
              << "a second result for " << id;
        }
        EXPECT_EQ(errors.size(), kCommands);
        // Checks the pairing, not the order of arrival: id 999 must carry "no 999" although that
        // command was answered first.
        for (const auto& [id, message] : errors) EXPECT_EQ(message, fmt::format("no {}", id));
        // Every frame decrypted in order, and the session still reacts.
        rig.tarn->sessions.close_device_sessions(rig.device.id);
        // Being the very next line, the close also shows that no result beyond the thousand was
        // queued.
        const std::string ending = co_await rig.next();
        EXPECT_EQ(ending, "close 4002 device revoked");
      },
      60s);
}

}  // namespace
}  // namespace tarn::server
