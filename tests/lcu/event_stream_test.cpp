/*
 * Tests the event stream against servers that run inside the test. A test connects with
 * credentials, a filter and a root certificate, lets the server push frames, and then calls next()
 * to see which events come through, or whether the stream ends or fails. FakeLcu plays a
 * well-behaved client API, while RawPeer sends hand-made bytes for broken or abrupt endings. The
 * fixture's tests run once for each threading mode, as both must give the same results. Since
 * run_on drives the io_context, the stream makes progress only while a test waits for one of its
 * operations.
 */
#include "lcu/event_stream.hpp"

#include <filesystem>
#include <fstream>

#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

#include "core/raw/tracked_paths.hpp"
#include "lcu/client.hpp"
#include "support/fake_lcu.hpp"
#include "support/raw_peer.hpp"
#include "support/socket_options.hpp"

namespace tarn::lcu {
namespace {

using namespace std::chrono_literals;
using testing::FakeLcu;
using testing::run_on;
using Frame = testing::ReceivedFrame;

// Both arguments are pasted in without escaping: data must already be valid JSON, and uri must
// hold no quotes or backslashes.
std::string event_frame(const std::string& uri, const std::string& data = "{}") {
  return R"([8,"OnJsonApiEvent",{"uri":")" + uri + R"(","eventType":"Update","data":)" + data + "}]";
}

// The filter the product runs with: the watched paths and the chat prefix.
EventFilter product_filter() {
  EventFilter filter;
  filter.uris.assign(core::TRACKED_PATHS.begin(), core::TRACKED_PATHS.end());
  filter.prefixes = {"/lol-chat/v1/"};
  return filter;
}

// Connects on `io`; the result travels in an optional because run_on needs a
// default-constructible value.
LcuResult<EventStream> connect_on(boost::asio::io_context& io, Credentials credentials, EventFilter filter,
                                  std::string root_pem, CallerThreads threads = CallerThreads::many) {
  // The coroutine takes everything by value and captures nothing, so its arguments live in the
  // coroutine's own frame for as long as it is suspended.
  auto connect = [](Credentials credentials, EventFilter filter, std::string root_pem,
                    CallerThreads threads) -> boost::asio::awaitable<std::optional<LcuResult<EventStream>>> {
    co_return co_await EventStream::connect(std::move(credentials), std::move(filter), std::move(root_pem), threads);
  };
  // The optional is a temporary that ends with this statement, so the result is moved out of it
  // here.
  return std::move(*run_on(io, connect(std::move(credentials), std::move(filter), std::move(root_pem), threads)));
}

// Every io_context here is run by the test's one thread, so the stream may
// take it for its strand or make one of its own: both must behave alike.
constexpr CallerThreads kBothThreadings[] = {CallerThreads::many, CallerThreads::one};

// GoogleTest puts this text into the test name, so it may hold only letters, digits and
// underscores and must differ for each parameter.
std::string threading_name(const ::testing::TestParamInfo<CallerThreads>& info) {
  return info.param == CallerThreads::one ? "OneThreadCaller" : "OwnStrand";
}

class EventStreamTest : public ::testing::TestWithParam<CallerThreads> {
 protected:
  LcuResult<EventStream> connect(EventFilter filter, Credentials credentials) {
    return connect_on(io_, std::move(credentials), std::move(filter), lcu_.root_pem(), GetParam());
  }
  EventStream connect_ok(EventFilter filter = product_filter()) {
    auto stream = connect(std::move(filter), lcu_.credentials());
    EXPECT_TRUE(stream) << stream.error().to_string();
    return std::move(*stream);
  }
  LcuResult<std::optional<Payload>> next(EventStream& stream) { return run_on(io_, stream.next()); }
  // Folds the three outcomes of next() into one string: a failure, an event, or the empty optional
  // that marks the end of the stream. A test can then compare them all in the same way.
  std::string next_uri(EventStream& stream) {
    auto payload = next(stream);
    if (!payload) return "error: " + payload.error().to_string();
    return *payload ? (*payload)->uri : "end of stream";
  }

  // Streams are local to the test bodies, so they are destroyed before these members and never
  // outlive the io_context they use.
  FakeLcu lcu_;
  boost::asio::io_context io_;
};

TEST(EventSocketUrl, ReplacesTheFirstHttpOnce) {
  // Replacing "http" by "ws" covers both schemes, because the s of https stays and gives wss. Only
  // the first match changes, so the host httphost is kept, and the match need not be at the start:
  // xhttp becomes xws.
  EXPECT_EQ(event_socket_url("https://127.0.0.1:51234"), "wss://127.0.0.1:51234");
  EXPECT_EQ(event_socket_url("http://127.0.0.1:8080"), "ws://127.0.0.1:8080");
  EXPECT_EQ(event_socket_url("https://httphost:1"), "wss://httphost:1");
  EXPECT_EQ(event_socket_url("xhttp://a"), "xws://a");
  EXPECT_EQ(event_socket_url("ftp://a"), "ftp://a");
}

TEST_P(EventStreamTest, SubscribesOnceBeforeReadingWithTheRestAuthorization) {
  auto stream = connect_ok();
  // The subscription has to reach the server before any event is pushed, which shows that
  // connecting sends it without a call to next().
  ASSERT_TRUE(lcu_.wait_for_event_frames(1));
  lcu_.push_text(event_frame("/lol-lobby/v2/lobby"));
  EXPECT_EQ(next_uri(stream), "/lol-lobby/v2/lobby");

  EXPECT_TRUE(lcu_.subscribed());
  // Comparing the whole list also rules out a second subscription or any other frame sent along
  // the way.
  EXPECT_EQ(lcu_.event_frames(), (std::vector<Frame>{{Frame::Kind::Text, R"([5,"OnJsonApiEvent"])"}}));
  const auto requests = lcu_.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].target, "/");
  EXPECT_EQ(requests[0].header("Authorization"), basic_auth_header(lcu_.credentials()));
}

TEST_P(EventStreamTest, TheEventSocketSendsWithoutNaglesDelay) {
  auto stream = connect_ok();
  // Exactly one socket may lead to the server's port, so the option read below is sure to be that
  // of the event connection.
  const std::vector<bool> sockets = testing::no_delay_towards(lcu_.port());
  ASSERT_EQ(sockets.size(), 1u);
  EXPECT_TRUE(sockets[0]);
}

TEST_P(EventStreamTest, PassesOnWatchedPathsAndTheChatPrefixInOrder) {
  auto stream = connect_ok();
  // Each accepted URI has a near miss beside it: a longer path, the same path with a slash at the
  // end, and the chat prefix with another version. Watched paths must match in full, whereas the
  // prefix matches any beginning.
  for (const char* uri : {"/lol-lobby/v2/lobby/custom/available-bots", "/lol-lobby/v2/lobby",
                          "/lol-lobby/v2/lobby/", "/lol-chat/v1/friends", "/lol-chat/v2/other",
                          "/lol-gameflow/v1/gameflow-phase"}) {
    lcu_.push_text(event_frame(uri));
  }
  EXPECT_EQ(next_uri(stream), "/lol-lobby/v2/lobby");
  EXPECT_EQ(next_uri(stream), "/lol-chat/v1/friends");
  EXPECT_EQ(next_uri(stream), "/lol-gameflow/v1/gameflow-phase");
}

TEST_P(EventStreamTest, DropsWhatIsNoEventAndReadsOn) {
  auto stream = connect_ok();
  lcu_.push_text("not json");
  lcu_.push_text(R"([5,"OnJsonApiEvent"])");
  // The content is a watched event and only the frame type is wrong. Its URI differs from that of
  // the event expected below, so letting it through would fail the test.
  lcu_.push_binary(event_frame("/lol-lobby/v2/lobby"));
  lcu_.push_ping("are you there");
  lcu_.push_text(event_frame("/lol-gameflow/v1/session", R"({"gameData":{}})"));
  auto payload = next(stream);
  ASSERT_TRUE(payload && *payload);
  EXPECT_EQ((*payload)->uri, "/lol-gameflow/v1/session");
  EXPECT_EQ((*payload)->data, json::Value({{"gameData", json::Value::object()}}));
  // Frame 0 is the subscription and frame 1 the pong, which must carry the ping's text back.
  ASSERT_TRUE(lcu_.wait_for_event_frames(2));
  EXPECT_EQ(lcu_.event_frames().at(1), (Frame{Frame::Kind::Pong, "are you there"})) << "pings are answered";
}

TEST_P(EventStreamTest, AMessageInContinuationFramesIsReadWhole) {
  testing::FakeLcuOptions options;
  // The fixture's server sends without this setting, and options are given at construction, so the
  // test needs a server of its own.
  options.event_fragment_bytes = 1000;
  FakeLcu lcu(options);
  boost::asio::io_context io;
  auto stream = connect_on(io, lcu.credentials(), product_filter(), lcu.root_pem(), GetParam());
  ASSERT_TRUE(stream) << stream.error().to_string();

  // A champion-select-sized body, split across about twenty frames.
  json::Value players = json::Value::array();
  for (int cell = 0; cell < 200; ++cell) players.push_back({{"cellId", cell}, {"summonerId", 1000 + cell}});
  const json::Value data = {{"myTeam", players}};
  lcu.push_text(event_frame("/lol-champ-select/v1/session", json::dump(data)));
  // A small event right after the large one shows that the reader stops at the end of the first
  // message and carries nothing over.
  lcu.push_text(event_frame("/lol-lobby/v2/lobby"));

  auto payload = run_on(io, stream->next());
  ASSERT_TRUE(payload && *payload);
  EXPECT_EQ((*payload)->uri, "/lol-champ-select/v1/session");
  EXPECT_EQ((*payload)->data, data);
  auto after = run_on(io, stream->next());
  ASSERT_TRUE(after && *after);
  EXPECT_EQ((*after)->uri, "/lol-lobby/v2/lobby");
}

TEST_P(EventStreamTest, AnEmptyPathListPassesEverythingOn) {
  // A filter with neither paths nor prefixes means no restriction, not that every event is
  // refused.
  auto stream = connect_ok(EventFilter{});
  lcu_.push_text(event_frame("/anything/at/all"));
  EXPECT_EQ(next_uri(stream), "/anything/at/all");
}

TEST_P(EventStreamTest, EndsAtACloseFrameOrTheEndOfTheConnection) {
  {
    auto stream = connect_ok();
    lcu_.push_text(event_frame("/lol-lobby/v2/lobby"));
    // The close is queued behind an event, which must still be delivered before the end is
    // reported.
    lcu_.push_close(4000, "going away");
    EXPECT_EQ(next_uri(stream), "/lol-lobby/v2/lobby");
    EXPECT_EQ(next_uri(stream), "end of stream");
  }
  {
    auto stream = connect_ok();
    // The server must hold the connection before it can drop it, so the test waits for that first.
    ASSERT_TRUE(lcu_.wait_for_event_client());
    lcu_.drop_event_client();
    EXPECT_EQ(next_uri(stream), "end of stream");
  }
}

TEST_P(EventStreamTest, AProtocolViolationIsAWebSocketError) {
  auto stream = connect_ok();
  // 0x83 is the final bit 0x80 plus opcode 3. The explicit length of 2 keeps the zero byte, at
  // which the string would otherwise stop.
  lcu_.push_raw(std::string("\x83\x00", 2));  // a final frame with a reserved opcode
  auto payload = next(stream);
  ASSERT_FALSE(payload);
  EXPECT_EQ(payload.error().kind(), LcuError::Kind::WebSocket);
  EXPECT_TRUE(payload.error().to_string().starts_with("websocket: ")) << payload.error().to_string();
}

TEST_P(EventStreamTest, RecordsWhatTheFilterSaysBeforePassingItOn) {
  // The process id in the name keeps test programs that run at the same time from writing to one
  // file.
  const auto file = std::filesystem::temp_directory_path() / ("tarn-stream-" + std::to_string(::getpid()) + ".jsonl");
  auto recorder = Recorder::create(file);
  ASSERT_TRUE(recorder);
  EventFilter filter = product_filter();
  // The lists differ in effect: record_prefixes records without passing on, prefixes passes on
  // without recording, and a watched path does both.
  filter.record_prefixes = {"/lol-champions/"};
  filter.recorder = *recorder;
  auto stream = connect_ok(std::move(filter));
  lcu_.push_text(event_frame("/lol-champions/v1/inventories/1/champions"));  // recorded only
  lcu_.push_text(event_frame("/lol-chat/v1/friends"));                        // passed on only
  lcu_.push_text(event_frame("/lol-lobby/v2/lobby", "[1]"));                  // both
  EXPECT_EQ(next_uri(stream), "/lol-chat/v1/friends");
  EXPECT_EQ(next_uri(stream), "/lol-lobby/v2/lobby");

  // Read while the stream and the recorder are still alive. A line held back in a buffer would be
  // missing here, so recording must reach the file before next() hands out the event.
  std::ifstream recorded(file);
  std::vector<std::string> uris;
  for (std::string line; std::getline(recorded, line);) uris.push_back((*json::parse(line))["uri"].get<std::string>());
  EXPECT_EQ(uris, (std::vector<std::string>{"/lol-champions/v1/inventories/1/champions", "/lol-lobby/v2/lobby"}));
  std::filesystem::remove(file);
}

TEST_P(EventStreamTest, ConnectFailuresAreErrorsOfTheirKind) {
  Credentials wrong_token = lcu_.credentials();
  wrong_token.token = "wrong";
  Credentials bad_url = lcu_.credentials();
  // 99999 is above 65535, the largest port, so this must fail as an ordinary error and not wrap
  // round to another port.
  bad_url.base_url = "https://127.0.0.1:99999";
  Credentials other_scheme = lcu_.credentials();
  other_scheme.base_url = "ftp://127.0.0.1:1";
  FakeLcu closed;
  Credentials refused = closed.credentials();
  // The credentials were copied while the server ran; stopping it leaves a well-formed address
  // where nothing listens any more.
  closed.stop();

  struct Case {
    const char* name;
    Credentials credentials;
    LcuError::Kind kind;
  };
  const Case cases[] = {
      {"refused token", wrong_token, LcuError::Kind::WebSocket},
      {"port out of range", bad_url, LcuError::Kind::WebSocket},
      {"unsupported scheme", other_scheme, LcuError::Kind::WebSocket},
      {"nothing listening", refused, LcuError::Kind::WebSocket},
  };
  for (const Case& c : cases) {
    auto stream = connect(product_filter(), c.credentials);
    ASSERT_FALSE(stream) << c.name;
    EXPECT_EQ(stream.error().kind(), c.kind) << c.name << ": " << stream.error().to_string();
  }

  // Everything but the root certificate is valid here. An unreadable certificate has its own error
  // kind, unlike the connection failures above, which all count as WebSocket errors.
  auto no_root = connect_on(io_, lcu_.credentials(), product_filter(), "not a certificate", GetParam());
  ASSERT_FALSE(no_root);
  EXPECT_EQ(no_root.error().kind(), LcuError::Kind::Tls);
}

// An event socket that accepts, sends one event and then `rest`, and then
// either ends TCP at once or holds the connection until the client ends it.
testing::RawScript event_socket_then(std::string rest, bool hang_up) {
  // Both values are captured as copies, because the script runs after this function has returned.
  return [rest, hang_up](testing::RawConnection& connection) -> boost::asio::awaitable<void> {
    const std::string head = co_await connection.read_until("\r\n\r\n");
    if (head.empty()) co_return;
    co_await connection.write(testing::websocket_accept(head));
    co_await connection.write(testing::websocket_text_frame(event_frame("/lol-lobby/v2/lobby")));
    co_await connection.write(rest);
    if (hang_up) {
      connection.close();
      co_return;
    }
    co_await connection.drain();
  };
}

TEST(EventStreamAgainstRudePeers, EndsOrFailsButNeverHangs) {
  struct Case {
    const char* name;
    std::string rest;
    bool hang_up;
    const char* outcome;
  };
  // In the second case 0x05 counts two status bytes, 03 E8 for 1000, and the three letters. In the
  // fourth, 0x7E (126) announces a two-byte length of which only one byte arrives. 0x8B is the
  // final bit plus opcode 11, which is reserved. The last sets the mask bit in its second byte,
  // which servers must not do. Explicit lengths keep the zero bytes, and literals are split where
  // a following letter would be read as a hexadecimal digit.
  const Case cases[] = {
      {"close frame, connection held open", testing::websocket_close_frame(1001), false, "end of stream"},
      {"close frame with a reason, connection held open", std::string("\x88\x05\x03\xE8" "bye", 7), false,
       "end of stream"},
      {"close frame, connection ended at once", testing::websocket_close_frame(1000), true, "end of stream"},
      {"connection ended in the middle of a frame", std::string("\x81\x7E\x01", 3), true, "end of stream"},
      {"a frame of a reserved opcode", std::string("\x8B\x00", 2), false, "error"},
      {"a masked server frame", std::string("\x81\x81\x00\x00\x00\x00" "a", 7), false, "error"},
  };
  for (const CallerThreads threads : kBothThreadings) {
    for (const bool tls : {false, true}) {
      for (const Case& c : cases) {
        // Two threadings, two transports and six cases make 24 runs, so the name has to say which
        // one failed.
        const std::string name = std::string(threads == CallerThreads::one ? "one-thread caller, " : "own strand, ") +
                                 (tls ? "TLS, " : "plain, ") + c.name;
        testing::RawPeer peer(event_socket_then(c.rest, c.hang_up), {.tls = tls});
        boost::asio::io_context io;
        auto stream = connect_on(io, peer.credentials(), product_filter(), peer.root_pem(), threads);
        ASSERT_TRUE(stream) << name << ": " << stream.error().to_string();
        // The good event ahead of the odd bytes must arrive, even if those bytes are already
        // waiting behind it.
        auto first = run_on(io, stream->next());
        ASSERT_TRUE(first && *first) << name;
        auto second = run_on(io, stream->next());
        // A result without an error still has two meanings: a value is an event, an empty optional
        // the end of the stream.
        const std::string outcome = !second ? "error" : *second ? "event" : "end of stream";
        EXPECT_EQ(outcome, c.outcome) << name << (second ? "" : ": " + second.error().to_string());
      }
    }
  }
}

TEST_P(EventStreamTest, RefusesACertificateFromAnotherRoot) {
  // The server's certificate comes from another root than the one the client is given below, while
  // its address and token are right, so only the certificate check can fail.
  FakeLcu foreign({.certificate = testing::ServerCertificate::ForeignRoot});
  auto stream = connect_on(io_, foreign.credentials(), product_filter(), lcu_.root_pem(), GetParam());
  ASSERT_FALSE(stream);
  EXPECT_EQ(stream.error().kind(), LcuError::Kind::WebSocket);
  // The refusal must come during the TLS handshake, before the server sees a WebSocket connection.
  EXPECT_EQ(foreign.event_connections(), 0u);
}

// Runs every TEST_P of the fixture once per threading. The plain TEST cases are not part of this;
// the one with raw peers loops over both modes itself.
INSTANTIATE_TEST_SUITE_P(Threadings, EventStreamTest, ::testing::ValuesIn(kBothThreadings), threading_name);

}  // namespace
}  // namespace tarn::lcu
