// The fake League client's own controls that the client tests do not reach:
// queued and computed answers, and the event WebSocket, driven here by a
// minimal Beast client until the product's event stream exists, and by
// raw bytes where the framing itself is what is tested.
#include "support/fake_lcu.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/write.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <gtest/gtest.h>

#include "lcu/client.hpp"
#include "lcu/http_client.hpp"
#include "lcu/tls.hpp"

namespace tarn::testing {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using namespace std::chrono_literals;
using Frame = ReceivedFrame;

// The tests here start a fake server on loopback and talk to it over real sockets. EventClient
// runs one Beast operation at a time to its end, so whatever a test pushes meanwhile waits on the
// socket until the next read. frames_of_one_message goes below Beast and parses frame headers
// itself, because Beast would hand over joined messages. The answer tests use the product's HTTP
// clients and then compare results with what was scripted or logged. The completion token here
// makes each operation yield its error as the first tuple element instead of throwing, which is
// what the structured bindings rely on.
constexpr auto kUseTuple = asio::as_tuple(asio::use_awaitable);
// The fake compares this text exactly: the same array with a blank after the comma does not count
// as a subscription.
constexpr const char* kSubscribe = R"([5,"OnJsonApiEvent"])";

// Just enough of a WebSocket client to drive the fake's event socket.
class EventClient {
 public:
  // Keeps a reference, so the fake must outlive the client. The port is read only in connect().
  explicit EventClient(const FakeLcu& lcu) : lcu_(lcu) {
    // With verify_peer set, the TLS handshake succeeds only if the fake's certificate chains to
    // this root.
    tls_.add_certificate_authority(asio::buffer(lcu.root_pem()));
    tls_.set_verify_mode(asio::ssl::verify_peer);
    // Beast answers a ping itself and calls this from inside a running read, so `pings` grows only
    // while the client is reading, never at the moment of the push.
    socket_.control_callback([this](websocket::frame_type kind, beast::string_view payload) {
      if (kind == websocket::frame_type::ping) pings.emplace_back(payload);
    });
  }

  // The handshake's error; `status` holds the answer's HTTP status.
  boost::system::error_code connect(std::optional<std::string> authorization) {
    // One deadline covers the TCP connect, the TLS handshake and the upgrade together, since it is
    // not renewed between them.
    beast::get_lowest_layer(socket_).expires_after(5s);
    const asio::ip::tcp::endpoint endpoint(asio::ip::address_v4::loopback(), lcu_.port());
    auto [connect_error] = run_on(io_, beast::get_lowest_layer(socket_).async_connect(endpoint, kUseTuple));
    if (connect_error) return connect_error;
    auto [tls_error] = run_on(io_, socket_.next_layer().async_handshake(asio::ssl::stream_base::client, kUseTuple));
    if (tls_error) return tls_error;
    // The decorator edits the upgrade request just before it is sent. Without a value no
    // Authorization header goes out at all, which differs from sending an empty one.
    socket_.set_option(websocket::stream_base::decorator([authorization](websocket::request_type& request) {
      if (authorization) request.set(beast::http::field::authorization, *authorization);
    }));
    websocket::response_type response;
    auto [error] = run_on(io_, socket_.async_handshake(response, "127.0.0.1", "/", kUseTuple));
    // Filled in for a declined upgrade too, so a test can tell a 401 from other refusals. After a
    // failed connect or TLS handshake it keeps its former value.
    status = response.result_int();
    return error;
  }

  void send(const std::string& payload, bool text = true) {
    // The text or binary choice sticks to the stream, so it is set again before each message.
    socket_.text(text);
    beast::get_lowest_layer(socket_).expires_after(5s);
    auto [error, written] = run_on(io_, socket_.async_write(asio::buffer(payload), kUseTuple));
    ASSERT_FALSE(error) << error.message();
  }

  // The next message as "text:…" or "binary:…", or the read error.
  std::string read() {
    // A fresh buffer for each call keeps one message's bytes out of the next.
    beast::flat_buffer buffer;
    beast::get_lowest_layer(socket_).expires_after(5s);
    auto [error, read] = run_on(io_, socket_.async_read(buffer, kUseTuple));
    if (error) {
      // The plain word "error" cannot be mistaken for a message, as those carry a "text:" or
      // "binary:" prefix.
      last_error = error;
      return "error";
    }
    return (socket_.got_text() ? "text:" : "binary:") + beast::buffers_to_string(buffer.data());
  }

  websocket::close_reason close_reason() const { return socket_.reason(); }

  void close(std::uint16_t code, const std::string& reason) {
    websocket::close_reason close(code);
    close.reason = reason;
    beast::get_lowest_layer(socket_).expires_after(5s);
    // Completes only after the peer's close frame has come back, so success means that both sides
    // finished the closing handshake.
    auto [error] = run_on(io_, socket_.async_close(close, kUseTuple));
    EXPECT_FALSE(error) << error.message();
  }

  // Stays 0 until the server has answered an upgrade request.
  unsigned status = 0;
  std::vector<std::string> pings;
  boost::system::error_code last_error;

 private:
  const FakeLcu& lcu_;
  // The context and the TLS settings come before the socket that refers to them, so they are built
  // first and destroyed last.
  asio::io_context io_;
  asio::ssl::context tls_{asio::ssl::context::tls_client};
  websocket::stream<beast::ssl_stream<beast::tcp_stream>> socket_{io_, tls_};
};

std::string authorization(const FakeLcu& lcu) { return lcu::basic_auth_header(lcu.credentials()); }

TEST(FakeLcuEvents, TheUpgradeRequiresBasicAuthentication) {
  FakeLcu lcu;
  // One round sends no header, the other a Basic header that does not match the fake's
  // credentials.
  for (std::optional<std::string> header : {std::optional<std::string>(), std::optional<std::string>("Basic eA==")}) {
    EventClient client(lcu);
    EXPECT_EQ(client.connect(header), websocket::error::upgrade_declined);
    EXPECT_EQ(client.status, 401u);
  }
  // A declined upgrade still appears in the request log but does not count as an event connection.
  EXPECT_EQ(lcu.event_connections(), 0u);
  ASSERT_EQ(lcu.requests().size(), 2u);
  EXPECT_EQ(lcu.requests()[0].target, "/");
}

TEST(FakeLcuEvents, RecordsClientFramesAndSendsWhatTheTestPushes) {
  FakeLcu lcu;
  EventClient client(lcu);
  ASSERT_FALSE(client.connect(authorization(lcu)));
  ASSERT_TRUE(lcu.wait_for_event_client());
  EXPECT_EQ(lcu.event_connections(), 1u);

  client.send(kSubscribe);
  client.send("\x01\x02", false);
  ASSERT_TRUE(lcu.wait_for_event_frames(2));
  EXPECT_TRUE(lcu.subscribed());

  // All four are queued before the first read. The ping lies between "bin" and the last text, so
  // the third read has to pass over it, and that fills `pings` before it is checked.
  lcu.push_text(R"([8,"OnJsonApiEvent",{"uri":"/x"}])");
  lcu.push_binary("bin");
  lcu.push_ping("are you there");
  lcu.push_text("after the ping");
  EXPECT_EQ(client.read(), R"(text:[8,"OnJsonApiEvent",{"uri":"/x"}])");
  EXPECT_EQ(client.read(), "binary:bin");
  EXPECT_EQ(client.read(), "text:after the ping");
  EXPECT_EQ(client.pings, std::vector<std::string>{"are you there"});
  // The third frame is the pong Beast sent during that read. Waiting for it here keeps the close
  // from ending the session before it is recorded.
  ASSERT_TRUE(lcu.wait_for_event_frames(3));

  lcu.push_close(4000, "bye");
  EXPECT_EQ(client.read(), "error");
  EXPECT_EQ(client.last_error, websocket::error::closed);
  EXPECT_EQ(client.close_reason().code, 4000);
  EXPECT_EQ(client.close_reason().reason, "bye");
  const std::vector<Frame> expected = {
      {Frame::Kind::Text, kSubscribe},
      {Frame::Kind::Binary, "\x01\x02"},
      {Frame::Kind::Pong, "are you there"},
  };
  // Compares the whole list, so a missing, extra or reordered frame fails as well.
  EXPECT_EQ(lcu.event_frames(), expected);
}

TEST(FakeLcuEvents, RecordsACloseFromTheClient) {
  FakeLcu lcu;
  EventClient client(lcu);
  ASSERT_FALSE(client.connect(authorization(lcu)));
  client.send(kSubscribe);
  client.close(1001, "going away");
  ASSERT_TRUE(lcu.wait_for_event_frames(2));
  // The recorded close carries the reason as its payload; the code 1001 is not part of it.
  EXPECT_EQ(lcu.event_frames().back(), (Frame{Frame::Kind::Close, "going away"}));
}

TEST(FakeLcuEvents, DropsClientsAndComesBackOnTheSamePort) {
  FakeLcu lcu;
  const std::uint16_t port = lcu.port();
  {
    EventClient client(lcu);
    ASSERT_FALSE(client.connect(authorization(lcu)));
    client.send(R"([5, "OnJsonApiEvent"])");
    ASSERT_TRUE(lcu.wait_for_event_frames(1));
    EXPECT_FALSE(lcu.subscribed()) << "only the exact subscribe text counts";

    // Text pushed before the drop must still arrive; only the read after it fails.
    lcu.push_text("last words");
    lcu.drop_event_client();
    EXPECT_EQ(client.read(), "text:last words");
    EXPECT_EQ(client.read(), "error");
    EXPECT_NE(client.last_error, websocket::error::closed) << "dropped without a close frame";
  }

  lcu.stop();
  // The fake still gives its root and port while stopped, so a client can be set up and then be
  // refused by the closed port.
  EventClient refused(lcu);
  EXPECT_EQ(refused.connect(authorization(lcu)), asio::error::connection_refused);
  // Pushed with no session open: the fake holds the text through the restart and hands it to the
  // next client.
  lcu.push_text("for the next client");
  lcu.start();
  EXPECT_EQ(lcu.port(), port);

  EventClient again(lcu);
  ASSERT_FALSE(again.connect(authorization(lcu)));
  EXPECT_EQ(again.read(), "text:for the next client");
  again.send(kSubscribe);
  ASSERT_TRUE(lcu.wait_for_event_frames(1));
  EXPECT_TRUE(lcu.subscribed());
  // The count runs on across stop and start: the first client and this one. The refused attempt
  // never reached the fake.
  EXPECT_EQ(lcu.event_connections(), 2u);
  EXPECT_EQ(lcu.event_frames().size(), 1u) << "frames are those of the latest session";

  lcu.stop();
  EXPECT_EQ(again.read(), "error") << "stopping ends open sessions";
}

// One WebSocket frame as it came off the wire.
struct WireFrame {
  // Set on the last frame of a message, which is how the reader knows where to end.
  bool fin = false;
  // 1 starts a text message and 0 continues the one before it.
  int opcode = 0;
  std::string payload;
};

// Upgrades a plain TCP connection to the fake's event socket and reads the
// frames of one pushed text message, header by header.
std::vector<WireFrame> frames_of_one_message(FakeLcu& lcu, const std::string& text) {
  // Speaks plain TCP, so the fake passed in must have been started with TLS off.
  asio::io_context io;
  asio::ip::tcp::socket socket(io);
  socket.connect({asio::ip::address_v4::loopback(), lcu.port()});
  const std::string upgrade =
      "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
      "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n"
      "Authorization: " + authorization(lcu) + "\r\n\r\n";
  asio::write(socket, asio::buffer(upgrade));
  std::string received;
  // read_until may read beyond the blank line. `head` counts the HTTP part alone, so erasing that
  // much keeps any frame bytes already received.
  const std::size_t head = asio::read_until(socket, asio::dynamic_buffer(received), "\r\n\r\n");
  EXPECT_EQ(received.substr(0, 12), "HTTP/1.1 101");
  received.erase(0, head);

  lcu.push_text(text);
  // Hands out exactly `count` bytes, using up what is buffered and reading only the shortfall:
  // with 5 bytes held, take(2) reads nothing and leaves 3.
  auto take = [&](std::size_t count) {
    if (received.size() < count) {
      asio::read(socket, asio::dynamic_buffer(received), asio::transfer_exactly(count - received.size()));
    }
    std::string bytes = received.substr(0, count);
    received.erase(0, count);
    return bytes;
  };
  std::vector<WireFrame> frames;
  while (frames.empty() || !frames.back().fin) {
    const std::string header = take(2);
    // The low seven bits hold a length up to 125; 126 announces a 2-byte length and 127 an 8-byte
    // one. Server frames are unmasked, so no masking key follows.
    std::size_t length = static_cast<unsigned char>(header[1]) & 0x7f;
    if (length >= 126) {
      const std::string extended = take(length == 126 ? 2 : 8);
      length = 0;
      // Big-endian: 2500 arrives as the bytes 9 and 196, and 9 * 256 + 196 = 2500. The cast keeps
      // 196 from turning negative where char is signed.
      for (const char byte : extended) length = length << 8 | static_cast<unsigned char>(byte);
    }
    const auto first = static_cast<unsigned char>(header[0]);
    // A first byte of 0x81 is a whole text message, 0x01 its first fragment, 0x80 its last.
    frames.push_back({(first & 0x80) != 0, first & 0x0f, take(length)});
  }
  return frames;
}

TEST(FakeLcuEvents, SendsAMessageInOneFrameOrInFragmentsOfTheSizeAsked) {
  const std::string text(2500, 'x');
  {
    FakeLcu lcu(FakeLcuOptions{.tls = false});
    const auto frames = frames_of_one_message(lcu, text);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].opcode, 1);
    EXPECT_EQ(frames[0].payload, text);
  }
  {
    FakeLcu lcu(FakeLcuOptions{.tls = false, .event_fragment_bytes = 1000});
    const auto frames = frames_of_one_message(lcu, text);
    // 2500 bytes in pieces of at most 1000 need three frames.
    ASSERT_EQ(frames.size(), 3u);
    std::string joined;
    for (std::size_t i = 0; i < frames.size(); ++i) {
      EXPECT_EQ(frames[i].opcode, i == 0 ? 1 : 0) << "the first is text, the rest continue it";
      EXPECT_LE(frames[i].payload.size(), 1000u);
      joined += frames[i].payload;
    }
    EXPECT_EQ(joined, text);
  }
}

TEST(FakeLcuAnswers, QueuedAnswersComeFirstThenTheStandingOne) {
  FakeLcu lcu;
  lcu.answer_once("GET", "/ready", respond(404));
  lcu.answer_once("GET", "/ready", respond(503, R"({"message":"starting"})"));
  // Registered last, yet served only once both queued answers are used up, and then for every
  // further request.
  lcu.answer("GET", "/ready", respond(200, R"("yes")"));
  lcu.answer("POST", "/echo", FakeLcu::Responder([](const ReceivedRequest& request) {
               return respond(200, request.body);
             }));

  asio::io_context io;
  auto client = lcu::LcuClient::create(lcu.credentials(), nullptr, {lcu.root_pem()});
  ASSERT_TRUE(client);
  // The client reports a 404 as success without a value: the star opens the result, and the
  // optional inside is empty.
  EXPECT_FALSE(*run_on(io, client->get("/ready")));
  EXPECT_EQ(run_on(io, client->get("/ready")).error().to_string(), "GET /ready returned 503: starting");
  EXPECT_EQ(**run_on(io, client->get("/ready")), json::Value("yes"));
  EXPECT_EQ(**run_on(io, client->get("/ready")), json::Value("yes"));
  EXPECT_EQ(*run_on(io, client->post("/echo", json::Value::parse(R"({"k":[1]})"))),
            json::Value::parse(R"({"k":[1]})"));
  // Four GETs and one POST, each already answered, so no waiting time is needed.
  EXPECT_TRUE(lcu.wait_for_requests(5, 0ms));
}

TEST(FakeLcuAnswers, UnscriptedWritesAreAcceptedAndUnscriptedReadsFindNothing) {
  FakeLcu lcu({.tls = false});
  asio::io_context io;  // outlives the client, whose idle connections belong to it
  lcu::HttpClient http(lcu::HttpClientConfig{*lcu::add_league_root(lcu.root_pem()), 5s,
                                             lcu::basic_auth_header(lcu.credentials())});
  const auto send = [&](lcu::Method method, std::optional<std::string> body) {
    return run_on(io, http.send(method, lcu.base_url() + "/unscripted?x=%2F", std::move(body)));
  };
  for (const lcu::Method method : {lcu::Method::Post, lcu::Method::Put, lcu::Method::Patch, lcu::Method::Delete}) {
    auto answer = send(method, method == lcu::Method::Delete ? std::nullopt : std::optional<std::string>("{}"));
    ASSERT_TRUE(answer) << lcu::method_name(method);
    EXPECT_EQ(answer->status, 204) << lcu::method_name(method);
    EXPECT_EQ(answer->body, "") << lcu::method_name(method);
  }
  auto read = send(lcu::Method::Get, std::nullopt);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->status, 404);
  // The message repeats the target with its query and %2F undecoded.
  EXPECT_EQ(read->body, R"({"httpStatus":404,"message":"nothing scripted for GET /unscripted?x=%2F"})");
}

TEST(FakeLcuAnswers, TheLogKeepsTargetsAndBodiesByteForByte) {
  FakeLcu lcu({.tls = false});
  asio::io_context io;  // outlives the client, whose idle connections belong to it
  lcu::HttpClient http(lcu::HttpClientConfig{*lcu::add_league_root(lcu.root_pem()), 5s,
                                             lcu::basic_auth_header(lcu.credentials())});
  // The dot segment and the escapes would change if anything on the way normalised the target.
  const std::string target = "/lol-x/v1/a%20b/../c?q=%C3%A9&r=1";
  // The explicit length is needed because of the NUL byte: without it the string would end after
  // 28 bytes and lose the last two.
  const std::string body = std::string(" {\"b\": 1,\n \"a\":\t\"\xC3\xA9\\u00e9\"} \x00\xFF", 30);
  auto answer = run_on(io, http.send(lcu::Method::Patch, lcu.base_url() + target, body));
  ASSERT_TRUE(answer);
  ASSERT_EQ(lcu.requests().size(), 1u);
  EXPECT_EQ(lcu.requests()[0].method, "PATCH");
  EXPECT_EQ(lcu.requests()[0].target, target);
  EXPECT_EQ(lcu.requests()[0].body, body);
}

}  // namespace
}  // namespace tarn::testing
