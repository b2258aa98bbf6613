// Pairing sessions over in-memory socket queues: the test plays the socket
// pump and, through it, a device that speaks SPAKE2 and the XXpsk3
// initiator, and sees exactly the frames and the close the desktop queued.
#include "server/pairing/pair.hpp"

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

#include "crypto/primitives.hpp"
#include "support/async_run.hpp"
#include "support/log_capture.hpp"
#include "support/test_device.hpp"
#include "support/test_tarn.hpp"

namespace tarn::server {
namespace {

namespace asio = boost::asio;
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using crypto::Bytes;
using tarn::testing::DevicePairing;
using tarn::testing::LogCapture;
using tarn::testing::new_device_key;
using tarn::testing::run_coroutine;
using tarn::testing::sleep_for;
using tarn::testing::TestTarn;

// The wait for a frame in the fixture's sessions, so each case in which the device falls silent
// costs about a fifth of a second.
constexpr auto kShortWait = 200ms;
constexpr const char* kTarget = "tarn_server::pair";

struct Closed {
  CloseCode code;
  std::string reason;
  friend bool operator==(const Closed&, const Closed&) = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Closed. A failed comparison then shows the code and reason instead of raw bytes.
void PrintTo(const Closed& closed, std::ostream* out) {
  *out << close_code_number(closed.code) << " \"" << closed.reason << '"';
}

std::string text_of(const Bytes& bytes) { return {bytes.begin(), bytes.end()}; }

// The device's end of one connection: it stands where the socket pump
// stands, pushing what the device sends and reading what the desktop
// queued, and it knows when the session task has ended.
class DeviceLink {
 public:
  // The link owns the pump's side of the queues, while the flag is shared with the completion
  // handler in start_session, which may run after the link is gone.
  DeviceLink(SocketPump pump, std::shared_ptr<bool> session_ended)
      : pump_(std::move(pump)), session_ended_(std::move(session_ended)) {}

  asio::awaitable<void> send(Bytes bytes) { co_await pump_->inbound.send(InboundFrame::binary(std::move(bytes))); }
  asio::awaitable<void> send_text() { co_await pump_->inbound.send(InboundFrame::text()); }

  // Puts a frame in the queue without waiting, as a pump does that read
  // it before the session looked.
  void push_now(Bytes bytes) { pump_->inbound.try_send(InboundFrame::binary(std::move(bytes))); }

  // The next binary frame the desktop queued; nothing once it closed (the
  // close is kept) or let go of the socket.
  asio::awaitable<std::optional<Bytes>> next_binary() {
    // Once a close has been kept, this returns nothing without waiting. Frames queued behind the
    // close stay there for drain(), which counts them as unexpected.
    while (!closed_) {
      auto item = co_await pump_->outbound.receive();
      // An empty item means the desktop let go of the socket without a close being read, so
      // closed() stays empty and the caller can tell the two endings apart.
      if (!item) break;
      if (item->kind == OutboundFrame::Kind::Binary) co_return std::move(item->bytes);
      // A close kept here ends the loop at its next check. Any other kind is only counted, and the
      // wait goes on.
      keep(std::move(*item));
    }
    co_return std::nullopt;
  }

  // Reads until the desktop lets go of the socket.
  asio::awaitable<void> drain() {
    while (auto item = co_await pump_->outbound.receive()) keep(std::move(*item));
  }

  // The pump stops, as when the connection drops.
  void end_pump() { pump_.reset(); }

  const std::optional<Closed>& closed() const { return closed_; }
  // Frames the device did not read as part of the exchange: binary frames
  // met while draining, pings, a second close.
  int unexpected_frames() const { return unexpected_frames_; }
  bool session_ended() const { return *session_ended_; }

 private:
  void keep(OutboundFrame item) {
    // Only the first close is stored. A second one falls through to the counter, so a test that
    // expects zero unexpected frames also proves that the session closed once.
    if (item.kind == OutboundFrame::Kind::Close && !closed_) {
      closed_ = Closed{item.code, std::move(item.reason)};
    } else {
      ++unexpected_frames_;
    }
  }

  // Empty after end_pump(). The send, push and read methods use it unchecked, so none of them may
  // be called from then on; only the plain getters may.
  std::optional<SocketPump> pump_;
  std::shared_ptr<bool> session_ended_;
  std::optional<Closed> closed_;
  int unexpected_frames_ = 0;
};

// Starts a pairing session on `io` over fresh socket queues.
DeviceLink start_session(asio::io_context& io, const TestTarn& tarn) {
  // The two ends share the queues: the session gets the socket and the link keeps the pump, so
  // what one sends the other receives.
  auto [socket, pump] = make_socket_queues();
  auto ended = std::make_shared<bool>(false);
  // The handler holds its own reference to the flag and sets it before looking at the error, so a
  // session that ends by throwing also counts as ended.
  asio::co_spawn(io, run_pairing_session(tarn.tarn(), std::move(socket), tarn.blocking()), [ended](std::exception_ptr error) {
    *ended = true;
    // Thrown from a completion handler, the exception leaves the io_context's run loop instead of
    // vanishing with the detached session.
    if (error) std::rethrow_exception(error);
  });
  return DeviceLink(std::move(pump), std::move(ended));
}

// How the scripted device behaves.
struct DeviceScript {
  // Only Spake goes on to the exchange. The other three send at most one frame and then leave the
  // session to react.
  enum class First { Spake, Silence, Text, TwentyBytes };
  First first = First::Spake;
  // Read by pair_once, not by play: it changes the code the device is built with, and the exchange
  // itself runs unaltered.
  bool wrong_code = false;
  bool stop_after_message2 = false;
  // Sent byte for byte as the payload of message 3, so a case can put malformed JSON here.
  std::string hello = R"({"name":"Phone"})";
};

// What the device saw of one pairing.
struct DeviceView {
  // Every field stays empty if the exchange ended before reaching it, so a missing value also
  // tells how far the device got.
  std::optional<PairingState> state_at_spake_reply;
  std::optional<std::string> desktop_hello;
  std::optional<crypto::PublicKey> desktop_key;
  std::optional<std::string> pair_ack;
};

// Changes only the first digit, so the result has the same length and always differs: "012345"
// becomes "112345" and "912345" becomes "012345". The code must not be empty.
std::string other_code(const std::string& code) {
  std::string wrong = code;
  wrong[0] = wrong[0] == '0' ? '1' : '0';
  return wrong;
}

// Plays the script up to the point where it stops or the desktop does, and returns what was
// gathered so far. The checks are EXPECT followed by co_return, because the ASSERT macros use a
// plain return, which a coroutine may not contain.
asio::awaitable<DeviceView> play(const TestTarn& tarn, DeviceLink& link, DevicePairing& device,
                                 const DeviceScript& script) {
  DeviceView view;
  switch (script.first) {
    case DeviceScript::First::Silence:
      // Nothing is sent, so the session's frame wait has to run out while pair_once drains the
      // link.
      co_return view;
    case DeviceScript::First::Text:
      co_await link.send_text();
      co_return view;
    case DeviceScript::First::TwentyBytes:
      // A binary frame of the wrong content. Unlike the text frame above it counts as an attempt,
      // and the tests below expect it to use up the code.
      co_await link.send(Bytes(20, 0x41));
      co_return view;
    case DeviceScript::First::Spake:
      co_await link.send(device.spake_message());
      break;
  }

  // Nothing arrives here when the session refuses the attempt; the close is then already kept in
  // the link.
  const auto desktop_spake = co_await link.next_binary();
  if (!desktop_spake) co_return view;
  // Read after the desktop's reply and before message 1 goes out, while the session can only be
  // waiting for the device. Any later and the state might have moved on.
  view.state_at_spake_reply = *tarn->pairing.subscribe().borrow();
  auto message1 = device.write_message1(*desktop_spake);
  // The streamed part is evaluated only when the check fails, so error() is not called on a result
  // that holds a value.
  EXPECT_TRUE(message1) << message1.error().to_string();
  if (!message1) co_return view;
  co_await link.send(std::move(*message1));

  const auto message2 = co_await link.next_binary();
  if (!message2) co_return view;
  const auto desktop_hello = device.read_message2(*message2);
  EXPECT_TRUE(desktop_hello) << desktop_hello.error().to_string();
  if (!desktop_hello) co_return view;
  view.desktop_hello = text_of(*desktop_hello);
  view.desktop_key = device.desktop_key();
  if (script.stop_after_message2) co_return view;

  // The hello travels inside the handshake's last message, so the desktop can judge the name as
  // soon as it has accepted the code.
  auto message3 = device.write_message3(crypto::as_bytes(script.hello));
  EXPECT_TRUE(message3) << message3.error().to_string();
  if (!message3) co_return view;
  co_await link.send(std::move(*message3));

  // The channel is asked for only after message 3 has been written, since that message completes
  // the handshake on the device's side.
  auto channel = device.channel();
  EXPECT_TRUE(channel) << channel.error().to_string();
  if (!channel) co_return view;
  // Reads on until the desktop closes. After a refused hello or a wrong code the loop body never
  // runs and pair_ack stays empty.
  while (const auto frame = co_await link.next_binary()) {
    auto message = channel->decrypt_frame(*frame);
    EXPECT_TRUE(message) << message.error().to_string();
    // Two separate questions: whether the frame decrypted, and whether it yielded a message. Only
    // a message is kept, and a later one would replace an earlier one.
    if (message && *message) view.pair_ack = text_of(**message);
  }
  co_return view;
}

// One device against one session; returns what the device saw, with the
// link for its close.
struct PairingRun {
  DeviceView view;
  std::optional<Closed> closed;
  int unexpected_frames = 0;
  bool session_ended = false;
};

// Runs one session from first frame to close on a fresh link. The pairing state, the code and the
// device list live in `tarn`, so they carry over from one call to the next.
PairingRun pair_once(const TestTarn& tarn, const std::string& code, const crypto::KeyPair& device_key,
              const DeviceScript& script = {}) {
  PairingRun run;
  run_coroutine([&](asio::io_context& io) -> asio::awaitable<void> {
    DeviceLink link = start_session(io, tarn);
    DevicePairing device(script.wrong_code ? other_code(code) : code, device_key);
    run.view = co_await play(tarn, link, device, script);
    // Waits until the session lets go of the socket. A script that stopped early sits out the
    // frame wait here, and the close and the frame count are final only after this.
    co_await link.drain();
    run.closed = link.closed();
    run.unexpected_frames = link.unexpected_frames();
  });
  return run;
}

class PairSessionTest : public ::testing::Test {
 protected:
  TestTarn tarn{nullptr, SessionTimings{.frame_wait = kShortWait}};
  LogCapture logs;
  crypto::KeyPair device_key = new_device_key();

  // Takes the instance as a parameter so that a test with its own timings can use it too. On
  // failure the check is recorded and a placeholder comes back, since a function returning a value
  // cannot use ASSERT.
  static std::string show_code(const TestTarn& on, std::chrono::nanoseconds ttl = 120s) {
    auto code = on->pairing.show_code(ttl);
    EXPECT_TRUE(code);
    return code ? *code : std::string("000000");
  }
  std::string show_code() const { return show_code(tarn); }
  // Subscribes anew on each call and copies the current value, so it tells what the state is now
  // but not whether it changed in between.
  PairingState state() const { return *tarn->pairing.subscribe().borrow(); }
  std::vector<std::string> pair_log() const { return logs.messages(kTarget); }
};

// The whole successful path, checked from both sides: what the device read, and what the desktop
// stored, published and logged.
TEST_F(PairSessionTest, ADeviceWithTheCodeIsStoredAndAcknowledged) {
  const std::string code = show_code();
  const PairingRun run = pair_once(tarn, code, device_key);

  // The code is taken on the first SPAKE2 message, so the state has left Waiting before the device
  // has proved anything.
  EXPECT_EQ(run.view.state_at_spake_reply, PairingState(pairing::InProgress{}));
  // Compared as text, so the order of the keys and the absence of white space are part of what is
  // checked.
  EXPECT_EQ(run.view.desktop_hello,
            R"({"desktop_id":")" + tarn->devices->desktop_id() + R"(","name":"Test Desktop","protocol":1})");
  // In the XX pattern the responder sends its static key in message 2, so the device learns it
  // from the handshake instead of knowing it beforehand.
  EXPECT_EQ(run.view.desktop_key, tarn->devices->keypair().public_key);

  const auto stored = tarn->devices->find_by_key(device_key.public_key);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->name, "Phone");
  EXPECT_EQ(tarn->devices->list().size(), 1u);
  EXPECT_EQ(run.view.pair_ack, R"({"device_id":")" + stored->id + R"("})");
  // The parentheses around the braced value keep its comma from splitting the macro's arguments.
  EXPECT_EQ(run.closed, (Closed{CloseCode::Normal, "paired"}));
  EXPECT_EQ(run.unexpected_frames, 0);
  EXPECT_EQ(state(), PairingState(pairing::Paired{*stored}));
  EXPECT_EQ(pair_log(), std::vector<std::string>{"paired device Phone (" + stored->id + ")"});
  EXPECT_EQ(tarn->pairing.take_code(), std::nullopt);
}

// Sessions that end before an attempt: the code's fate and the state are
// whatever they were, except for an expired code.
TEST_F(PairSessionTest, SessionsWithoutAnAttemptLeaveTheCodeAlone) {
  enum class Code { Showing, None, Expired };
  struct Case {
    const char* name;
    DeviceScript::First first;
    Code code;
    std::string reason;
    std::vector<std::string> log;
  };
  // A device is told the same for a missing code and for an expired one, so it cannot tell which
  // it met.
  const std::string no_code = "no pairing code is showing on the desktop";
  const Case cases[] = {
      {"silence", DeviceScript::First::Silence, Code::Showing, "no pairing message", {}},
      {"a text frame", DeviceScript::First::Text, Code::Showing, "no pairing message", {}},
      {"no code showing", DeviceScript::First::Spake, Code::None, no_code, {"pairing attempt with no code showing"}},
      {"an expired code", DeviceScript::First::Spake, Code::Expired, no_code, {"pairing attempt with no code showing"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    logs.clear();
    // All cases share one instance. Clearing the code puts the state back to Idle, so no case
    // depends on the one before it.
    tarn->pairing.clear_code();
    std::optional<std::string> code;
    // A lifetime of one nanosecond has passed by the time the device's first message is read, so
    // the code is shown and yet already too old to take.
    if (c.code != Code::None) code = show_code(tarn, c.code == Code::Expired ? 1ns : 120s);
    const PairingState before = state();

    // Without a shown code the device still needs one to form its SPAKE2 message; the session
    // refuses before the value could matter.
    const PairingRun run = pair_once(tarn, code.value_or("123456"), device_key, DeviceScript{.first = c.first});

    EXPECT_EQ(run.closed, (Closed{CloseCode::Policy, c.reason}));
    EXPECT_EQ(run.unexpected_frames, 0);
    EXPECT_EQ(pair_log(), c.log);
    EXPECT_TRUE(tarn->devices->list().empty());
    if (c.code == Code::Expired) {
      EXPECT_EQ(state(), PairingState(pairing::Expired{}));
    } else {
      EXPECT_EQ(state(), before);
    }
    // Checked last because taking the code changes the state. A showing code must come back
    // unchanged, which proves that the session never took it.
    EXPECT_EQ(tarn->pairing.take_code(), c.code == Code::Showing ? code : std::nullopt);
  }
}

// Attempts that take the code: each ends with its reason (or paired) and
// leaves the code used up.
TEST_F(PairSessionTest, AnAttemptEndsWithItsReasonAndUsesUpTheCode) {
  struct Case {
    const char* name;
    DeviceScript script;
    std::string reason;  // "paired" for success
  };
  // The rows draw the line for the hello: a repeated "name" is refused while a repeated unknown
  // key is ignored, and white space may follow the object but other text may not.
  const Case cases[] = {
      {"a 20-byte first frame", {.first = DeviceScript::First::TwentyBytes}, "bad pairing message"},
      {"a wrong code", {.wrong_code = true}, "wrong code"},
      {"silence after message 2", {.stop_after_message2 = true}, "device stopped responding"},
      {"a hello without a name", {.hello = R"({"label":"Phone"})"}, "bad device hello"},
      {"a hello naming itself twice", {.hello = R"({"name":"Phone","name":"Tablet"})"}, "bad device hello"},
      {"a hello followed by text", {.hello = R"({"name":"Phone"} x)"}, "bad device hello"},
      {"a name that is no text", {.hello = R"({"name":5})"}, "bad device hello"},
      {"a hello that is no object", {.hello = R"(["Phone"])"}, "bad device hello"},
      {"a hello that is no JSON", {.hello = "Phone"}, "bad device hello"},
      {"a hello with an extra key", {.hello = R"({"os":"android","name":"Phone","os":1})"}, "paired"},
      {"a hello followed by white space", {.hello = "{\"name\":\"Phone\"} \r\n\t"}, "paired"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    logs.clear();
    // Two rows succeed and leave their device stored. A new key for each row keeps the lookup
    // below from finding an earlier row's device.
    const crypto::KeyPair key = new_device_key();
    const std::string code = show_code();

    const PairingRun run = pair_once(tarn, code, key, c.script);

    const auto stored = tarn->devices->find_by_key(key.public_key);
    // "paired" is both the close reason of a success and the mark that selects this branch.
    if (c.reason == "paired") {
      ASSERT_TRUE(stored);
      EXPECT_EQ(stored->name, "Phone");
      EXPECT_EQ(run.closed, (Closed{CloseCode::Normal, "paired"}));
      EXPECT_EQ(state(), PairingState(pairing::Paired{*stored}));
    } else {
      EXPECT_EQ(stored, std::nullopt);
      // One reason text appears in three places: the close frame the device sees, the published
      // state and the log line.
      EXPECT_EQ(run.closed, (Closed{CloseCode::Policy, c.reason}));
      EXPECT_EQ(state(), PairingState(pairing::Failed{c.reason}));
      EXPECT_EQ(pair_log(), std::vector<std::string>{"pairing failed: " + c.reason});
    }
    EXPECT_EQ(run.unexpected_frames, 0);
    EXPECT_EQ(tarn->pairing.take_code(), std::nullopt);
  }
}

// A peer polling "/pair" while no code shows: each attempt is refused, but
// only a few lines a period reach the log, and a later line counts the rest.
TEST_F(PairSessionTest, RefusedAttemptsLogAtALimitedRate) {
  // Has to be larger than Tarn::kRefusalLines, or there would be nothing for the limit to hold
  // back.
  constexpr int kAttempts = 30;
  for (int i = 0; i < kAttempts; ++i) {
    const PairingRun run = pair_once(tarn, "123456", device_key);
    EXPECT_EQ(run.closed, (Closed{CloseCode::Policy, "no pairing code is showing on the desktop"}));
  }
  const std::vector<std::string> log = pair_log();
  // The first kRefusalLines refusals must all be logged, so a limit that swallowed everything
  // would fail here.
  ASSERT_GE(log.size(), Tarn::kRefusalLines);
  // More than one period only on a machine slow enough to take 2 s an attempt.
  EXPECT_LT(log.size(), static_cast<std::size_t>(kAttempts));
  for (std::size_t i = 0; i < log.size(); ++i) {
    if (i < Tarn::kRefusalLines) {
      EXPECT_EQ(log[i], "pairing attempt with no code showing");
    } else {
      // A later line may carry a count after the usual text, so only its beginning is compared.
      EXPECT_TRUE(log[i].starts_with("pairing attempt with no code showing")) << log[i];
    }
  }
  EXPECT_TRUE(tarn->devices->list().empty());
}

TEST_F(PairSessionTest, AWrongCodeGetsThroughMessage2AndBurnsTheCode) {
  const std::string code = show_code();
  const PairingRun wrong = pair_once(tarn, code, device_key, DeviceScript{.wrong_code = true});
  // XXpsk3 mixes in the pre-shared key only with the third message, so a device with the wrong
  // code still reads message 2 and the desktop's hello. The mismatch shows when the desktop reads
  // message 3.
  EXPECT_TRUE(wrong.view.desktop_hello);
  EXPECT_EQ(wrong.closed, (Closed{CloseCode::Policy, "wrong code"}));

  // The right code is now refused as if none were showing: each shown code allows a single guess,
  // so a device cannot try codes in turn.
  const PairingRun right = pair_once(tarn, code, device_key);
  EXPECT_EQ(right.closed, (Closed{CloseCode::Policy, "no pairing code is showing on the desktop"}));
  EXPECT_TRUE(tarn->devices->list().empty());
}

TEST_F(PairSessionTest, ASecondDeviceCannotUseACodeAnotherHasTaken) {
  const std::string code = show_code();
  std::optional<Closed> first_closed;
  std::optional<Closed> second_closed;
  run_coroutine([&](asio::io_context& io) -> asio::awaitable<void> {
    DeviceLink first = start_session(io, tarn);
    DevicePairing first_device(code, device_key);
    co_await first.send(first_device.spake_message());
    // The reply proves that the first session has taken the code. Only then does the second start,
    // so which of them wins is not left to timing.
    const auto reply = co_await first.next_binary();
    EXPECT_TRUE(reply);

    DeviceLink second = start_session(io, tarn);
    DevicePairing second_device(code, new_device_key());
    co_await second.send(second_device.spake_message());
    co_await second.drain();
    second_closed = second.closed();

    // The first device never sends message 1, so its session ends when the frame wait runs out.
    co_await first.drain();
    first_closed = first.closed();
  });
  EXPECT_EQ(second_closed, (Closed{CloseCode::Policy, "no pairing code is showing on the desktop"}));
  EXPECT_EQ(first_closed, (Closed{CloseCode::Policy, "device stopped responding"}));
  // The second session was refused without an attempt of its own, so the final state comes from
  // the first one's failure.
  EXPECT_EQ(state(), PairingState(pairing::Failed{"device stopped responding"}));
}

TEST_F(PairSessionTest, PairingAgainWithTheSameKeyReplacesTheEntry) {
  const PairingRun first = pair_once(tarn, show_code(), device_key);
  // A failure has to stop the test here, because value() on the lookup below would throw if
  // nothing was stored.
  ASSERT_EQ(first.closed, (Closed{CloseCode::Normal, "paired"}));
  const std::string first_id = tarn->devices->find_by_key(device_key.public_key).value().id;

  const PairingRun second = pair_once(tarn, show_code(), device_key, DeviceScript{.hello = R"({"name":"Phone 2"})"});
  ASSERT_EQ(second.closed, (Closed{CloseCode::Normal, "paired"}));

  const auto devices = tarn->devices->list();
  ASSERT_EQ(devices.size(), 1u);
  // The key decides which entry is replaced. The id is issued anew, so the one from the first
  // pairing no longer names a listed device.
  EXPECT_NE(devices[0].id, first_id);
  EXPECT_EQ(devices[0].name, "Phone 2");
  EXPECT_EQ(second.view.pair_ack, R"({"device_id":")" + devices[0].id + R"("})");
}

// Tests run as root, where a read-only directory does not stop writes; a
// non-empty directory in place of "devices.partial" makes every save fail.
TEST_F(PairSessionTest, ADeviceThatCannotBeSavedIsNotPaired) {
  fs::create_directories(tarn.dir() / "devices.partial" / "blocker");
  const PairingRun run = pair_once(tarn, show_code(), device_key);

  EXPECT_EQ(run.closed, (Closed{CloseCode::Policy, "couldn't save the device"}));
  // The device finished its handshake and still got no acknowledgement, so it is never told that
  // it is paired when the desktop could not keep it.
  EXPECT_EQ(run.view.pair_ack, std::nullopt);
  EXPECT_EQ(state(), PairingState(pairing::Failed{"couldn't save the device"}));
  EXPECT_TRUE(tarn->devices->list().empty());
  // Unlike pair_log(), these lines carry level and target and are not filtered, so exactly two
  // means that nothing else was logged.
  const auto lines = logs.lines();
  ASSERT_EQ(lines.size(), 2u);
  // rfind from position 0 matches only at the start, so this is a prefix check. What follows the
  // path is left open.
  EXPECT_EQ(lines[0].rfind("WARN tarn_server::pair: saving paired device: " + (tarn.dir() / "devices.partial").string(), 0),
            0u)
      << lines[0];
  EXPECT_EQ(lines[1], "INFO tarn_server::pair: pairing failed: couldn't save the device");
}

TEST_F(PairSessionTest, AConnectionThatDropsEndsTheSessionAtOnce) {
  // The full ten-second waits: only the end of the queues can end these
  // sessions within the test's limit.
  TestTarn slow;
  const std::string code = show_code(slow);
  run_coroutine(
      [&](asio::io_context& io) -> asio::awaitable<void> {
        DeviceLink silent = start_session(io, slow);
        silent.end_pump();
        DeviceLink dropped = start_session(io, slow);
        DevicePairing device(code, device_key);
        // The message is already queued when the pump goes away, so this session has a first frame
        // to read and gets as far as an attempt, while `silent` has none.
        dropped.push_now(device.spake_message());
        dropped.end_pump();
        // With the pumps gone the links can no longer be drained, so the shared flags are the only
        // sign left that the sessions have ended.
        const auto both_ended = [&] { return silent.session_ended() && dropped.session_ended(); };
        while (!both_ended()) co_await sleep_for(1ms);
      },
      2s);
  // `silent` made no attempt and so has no failure to publish; this state comes from `dropped`,
  // which had taken the code.
  EXPECT_EQ(*slow->pairing.subscribe().borrow(), PairingState(pairing::Failed{"connection lost"}));
}

}  // namespace
}  // namespace tarn::server
