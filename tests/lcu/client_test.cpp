// The League client REST client against the fake League client: answers to
// values and errors, what goes out on the wire, the recorder, time limits,
// TLS trust and host names, and connection reuse.
#include "lcu/client.hpp"

#include <array>
#include <filesystem>
#include <future>
#include <fstream>
#include <optional>
#include <regex>
#include <stdexcept>
#include <vector>

#include <openssl/bio.h>
#include <openssl/pem.h>

#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_future.hpp>
#include <gtest/gtest.h>

#include "common/runtime.hpp"
#include "lcu/recorder.hpp"
#include "lcu/tls.hpp"
#include "support/fake_lcu.hpp"
#include "support/raw_peer.hpp"
#include "support/socket_options.hpp"

namespace tarn::lcu {
namespace {

using namespace std::chrono_literals;
using testing::FakeAnswer;
using testing::FakeLcu;
using testing::respond;

// Fills in only the URL and the token; other fields keep their defaults. Nothing is checked here,
// so the tests can also pass malformed URLs on to the client.
Credentials credentials_of(std::string base_url, std::string token) {
  Credentials credentials;
  credentials.base_url = std::move(base_url);
  credentials.token = std::move(token);
  return credentials;
}

// GoogleTest builds a new fixture for each test, so the server's request, connection and handshake
// counts start fresh. That is what lets the tests below compare them with exact numbers.
class LcuClientTest : public ::testing::Test {
 protected:
  // Hands the client the root certificate of the very server it will talk to, which its TLS
  // handshakes need to succeed. Tests that wait for a time-out pass a shorter limit than the 10 s
  // used here.
  LcuClient make_client(const FakeLcu& server, std::shared_ptr<Recorder> recorder = nullptr,
                        std::chrono::milliseconds time_limit = 10s) {
    auto client = LcuClient::create(server.credentials(), std::move(recorder), {server.root_pem(), time_limit});
    EXPECT_TRUE(client) << client.error().to_string();
    return *client;
  }
  LcuClient make_client() { return make_client(lcu); }

  // Drives one task to its end on the fixture's io_context and returns its result, so successive
  // calls in a test send their requests strictly one after the other. Tests that need overlapping
  // requests join them into one task or use a Runtime.
  template <class T>
  T run(boost::asio::awaitable<T> task) {
    return testing::run_on(io, std::move(task));
  }

  // The value of a request that must succeed. A failed one fails the test
  // with its error, where reading its value would end the whole program.
  template <class T>
  auto run_ok(boost::asio::awaitable<T> task) {
    auto result = run(std::move(task));
    // GoogleTest catches the exception and reports it as a failure of the running test, then goes
    // on with the next one.
    if (!result) throw std::runtime_error("the request failed: " + result.error().to_string());
    return std::move(*result);
  }

  // The error text of a GET that must fail.
  std::string get_error(const LcuClient& client, std::string path) {
    auto result = run(client.get(std::move(path)));
    // A 404 is a successful GET with an absent value, so it gives "no error" too; only a failed
    // result has a text to compare.
    return result ? "no error" : result.error().to_string();
  }

  // Members are destroyed in reverse order, so the context outlives the server. Clients local to a
  // test body are gone before either of them.
  boost::asio::io_context io;
  FakeLcu lcu;
};

TEST(BasicAuthHeader, EncodesUserNameColonAndToken) {
  struct Case {
    const char* token;
    const char* header;
  };
  // The empty token still gives a complete header, and the last token shows that characters such
  // as "-", "_", "+", "/" and "=" are encoded as plain text, not interpreted. Both header
  // functions must agree on each case.
  const Case cases[] = {
      {"", "Basic cmlvdDo="},
      {"abc", "Basic cmlvdDphYmM="},
      {"Zm9v-bar_b4z+/=", "Basic cmlvdDpabTl2LWJhcl9iNHorLz0="},
  };
  for (const Case& c : cases) {
    const Credentials credentials = credentials_of("https://127.0.0.1:1", c.token);
    EXPECT_EQ(basic_auth_header(credentials), c.header) << c.token;
    EXPECT_EQ(*authorization_header(credentials), c.header) << c.token;
  }
}

TEST(MethodName, IsTheUpperCaseToken) {
  EXPECT_EQ(method_name(Method::Get), "GET");
  EXPECT_EQ(method_name(Method::Post), "POST");
  EXPECT_EQ(method_name(Method::Put), "PUT");
  EXPECT_EQ(method_name(Method::Patch), "PATCH");
  EXPECT_EQ(method_name(Method::Delete), "DELETE");
}

TEST(ReadBody, GivesNullTheDocumentOrTheTextAsAString) {
  // These two sit on either side of the nesting limit: 127 nested arrays are still parsed, while
  // 128 make the whole body come back as a string.
  const std::string deepest_allowed = std::string(127, '[') + std::string(127, ']');
  const std::string too_deep = std::string(128, '[') + std::string(128, ']');
  struct Case {
    std::string body;
    json::Value value;
  };
  // The body is a document only if all of it parses: surrounding white space is fine, but anything
  // after the first value turns the whole body into text. Each invalid UTF-8 byte becomes U+FFFD,
  // so "\xff\xfe" gives two of them. Such a byte inside otherwise valid JSON also makes the result
  // a string, not an object.
  const Case cases[] = {
      {"", json::Value()},
      {" {\"b\":1,\"a\":[true]}\r\n", json::Value::parse(R"({"a":[true],"b":1})")},
      {"\"text\"", json::Value("text")},
      {"{\"a\":1} trailing", json::Value("{\"a\":1} trailing")},
      {"{\"a\":1}{}", json::Value("{\"a\":1}{}")},
      {"Server Error", json::Value("Server Error")},
      {"ok\xff\xfe!", json::Value("ok\xEF\xBF\xBD\xEF\xBF\xBD!")},
      {"{\"a\":\"\xff\"}", json::Value("{\"a\":\"\xEF\xBF\xBD\"}")},
      {deepest_allowed, json::Value::parse(deepest_allowed)},
      {too_deep, json::Value(too_deep)},
  };
  for (const Case& c : cases) EXPECT_EQ(read_body(c.body), c.value) << c.body;
}

TEST(StatusError, TakesTheMessageMemberOrTheCompactBody) {
  struct Case {
    const char* body;
    const char* text;
  };
  // Only a string "message" at the top level of an object is taken, even when it is empty. A
  // number there, or a message inside an array, leaves the whole body as the text, written
  // compactly with its keys sorted: {"b":1,"a":[true,null]} becomes {"a":[true,null],"b":1}.
  const Case cases[] = {
      {R"({"message":"bad","httpStatus":500})", "GET /p returned 500: bad"},
      {R"({"message":""})", "GET /p returned 500: "},
      {R"({"message":5,"z":null})", R"(GET /p returned 500: {"message":5,"z":null})"},
      {R"({"b":1,"a":[true,null]})", R"(GET /p returned 500: {"a":[true,null],"b":1})"},
      {R"("Server Error")", R"(GET /p returned 500: "Server Error")"},
      {"null", "GET /p returned 500: null"},
      {R"([{"message":"inner"}])", R"(GET /p returned 500: [{"message":"inner"}])"},
  };
  for (const Case& c : cases) {
    const LcuError error = status_error("GET", "/p", 500, json::Value::parse(c.body));
    EXPECT_EQ(error.kind(), LcuError::Kind::Status);
    EXPECT_EQ(error.to_string(), c.text) << c.body;
  }
  // The parts stay readable one by one, so callers need not take the text apart.
  const LcuError error = status_error("PATCH", "/x", 409, json::Value::parse(R"({"message":"m"})"));
  EXPECT_EQ(error.method(), "PATCH");
  EXPECT_EQ(error.path(), "/x");
  EXPECT_EQ(error.status_code(), 409);
  EXPECT_EQ(error.message(), "m");
}

TEST_F(LcuClientTest, GetTurnsEachAnswerIntoAValueAbsenceOrStatusError) {
  struct Case {
    const char* path;
    FakeAnswer answer;
    // Expected value text (json::dump), "absent", or an error text.
    std::string expected;
  };
  // Absence and null are different answers: a 404 gives no value at all, whatever its body says,
  // while an empty 200 or a 204 gives JSON null. A success whose body does not parse is still a
  // success, with the text as a JSON string. A redirect is a status error like any other.
  const Case cases[] = {
      {"/ok", respond(200, R"({"b":2,"a":1})"), R"({"a":1,"b":2})"},
      {"/empty", respond(200, ""), "null"},
      {"/no-content", respond(204), "null"},
      {"/created", respond(201, "[1]"), "[1]"},
      {"/missing", respond(404, R"({"httpStatus":404,"message":"not here"})"), "absent"},
      {"/failing", respond(500, R"({"message":"bad","httpStatus":500})"), "GET /failing returned 500: bad"},
      {"/text-error", respond(500, "Server Error"), R"(GET /text-error returned 500: "Server Error")"},
      {"/sorted", respond(503, R"({"b":1,"a":[true,null]})"), R"(GET /sorted returned 503: {"a":[true,null],"b":1})"},
      {"/redirect", respond(302, ""), "GET /redirect returned 302: null"},
      {"/garbage", respond(200, R"({"a":1}garbage)"), R"("{\"a\":1}garbage")"},
      {"/bytes", respond(200, "a\xC3(b"), "\"a\xEF\xBF\xBD(b\""},
      {"/query?x=1&y=%20", respond(200, "true"), "true"},
  };
  const LcuClient client = make_client();
  for (const Case& c : cases) lcu.answer("GET", c.path, c.answer);
  for (const Case& c : cases) {
    auto result = run(client.get(c.path));
    // There are two layers to unwrap: the result, which may hold an error, and inside it the
    // optional, which is empty for a 404.
    const std::string actual =
        !result ? result.error().to_string() : (*result ? json::dump(**result) : std::string("absent"));
    EXPECT_EQ(actual, c.expected) << c.path;
  }
  // One request per case shows that neither the redirect was followed nor a 5xx answer tried
  // again.
  ASSERT_EQ(lcu.requests().size(), std::size(cases));
  for (const auto& request : lcu.requests()) {
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.header("Authorization"), basic_auth_header(lcu.credentials()));
    EXPECT_FALSE(request.header("Content-Type"));
    EXPECT_EQ(request.body, "");
  }
  // The query and its %20 reach the server exactly as written; a second round of escaping would
  // turn the % into %25.
  EXPECT_EQ(lcu.requests().back().target, "/query?x=1&y=%20");
}

TEST_F(LcuClientTest, StatusErrorsCarryTheirParts) {
  lcu.answer("GET", "/lol-lobby/v2/lobby", respond(500, R"({"message":"Lobby not found"})"));
  auto result = run(make_client().get("/lol-lobby/v2/lobby"));
  ASSERT_FALSE(result);
  // Equality covers method, path, status and message together. The message is the text taken out
  // of the body, not the JSON around it.
  EXPECT_EQ(result.error(), LcuError::status("GET", "/lol-lobby/v2/lobby", 500, "Lobby not found"));
  EXPECT_EQ(result.error().to_string(), "GET /lol-lobby/v2/lobby returned 500: Lobby not found");
}

TEST_F(LcuClientTest, AWrongTokenIsRefused) {
  Credentials credentials = lcu.credentials();
  // Only the token differs from the server's own credentials, so the TLS handshake still succeeds
  // and the refusal comes back as an ordinary status error.
  credentials.token = "wrong";
  auto client = LcuClient::create(credentials, nullptr, {lcu.root_pem()});
  ASSERT_TRUE(client);
  EXPECT_EQ(get_error(*client, "/p"), R"(GET /p returned 401: Unauthorized)");
}

TEST_F(LcuClientTest, RequestsSendTheirMethodAndJsonBody) {
  const LcuClient client = make_client();
  // The keys are out of order and the letter is escaped on purpose: the body goes out with "a"
  // before "z" and with the letter as plain UTF-8, as the string compared below shows.
  const json::Value body = json::Value::parse(R"({"z":"\u00e9","a":[1,2.5,null]})");
  for (const char* method : {"POST", "PUT", "PATCH", "DELETE"}) lcu.answer(method, "/r", respond(200, R"({"ok":true})"));

  EXPECT_EQ(run_ok(client.post("/r", body)), json::Value::parse(R"({"ok":true})"));
  EXPECT_TRUE(run(client.put("/r", body)));
  EXPECT_TRUE(run(client.patch("/r", body)));
  EXPECT_TRUE(run(client.delete_("/r")));
  // No body at all is not the same as a JSON null body: nullopt sends no Content-Type, even for a
  // POST.
  EXPECT_TRUE(run(client.request(Method::Post, "/r", std::nullopt)));

  const auto requests = lcu.requests();
  ASSERT_EQ(requests.size(), 5u);
  const std::string sent = R"({"a":[1,2.5,null],"z":"é"})";
  // The indexes follow the order of the calls above: 0 to 2 are the requests with a body, 3 is the
  // DELETE and 4 the POST without one.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(requests[i].method, (std::array{"POST", "PUT", "PATCH"}[i]));
    EXPECT_EQ(requests[i].header("Content-Type"), "application/json");
    EXPECT_EQ(requests[i].body, sent);
  }
  EXPECT_EQ(requests[3].method, "DELETE");
  EXPECT_FALSE(requests[3].header("Content-Type"));
  EXPECT_FALSE(requests[3].header("Content-Length"));
  EXPECT_EQ(requests[3].body, "");
  EXPECT_FALSE(requests[4].header("Content-Type")) << "a request without a body has no type";
  for (const auto& request : requests) {
    EXPECT_EQ(request.target, "/r");
    EXPECT_EQ(request.header("Authorization"), basic_auth_header(lcu.credentials()));
  }
}

// Unlike get, the other methods have no notion of absence: their 404 is an error. An empty 204 is
// a success with the value null.
TEST_F(LcuClientTest, RequestsTreatEveryStatusOutsideSuccessAsAnError) {
  const LcuClient client = make_client();
  lcu.answer("POST", "/missing", respond(404, R"({"message":"no such thing"})"));
  lcu.answer("DELETE", "/conflict", respond(409, "busy"));
  lcu.answer("PUT", "/empty", respond(204));

  auto missing = run(client.post("/missing", json::Value::object()));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().to_string(), "POST /missing returned 404: no such thing");
  auto conflict = run(client.delete_("/conflict"));
  ASSERT_FALSE(conflict);
  // The quotes belong to the text: a body that is not JSON becomes a JSON string and is then
  // written out as JSON.
  EXPECT_EQ(conflict.error().to_string(), R"(DELETE /conflict returned 409: "busy")");
  EXPECT_EQ(run_ok(client.put("/empty", 1)), json::Value());
}

struct Summoner {
  std::uint64_t id = 0;
};

}  // namespace
}  // namespace tarn::lcu

// A template specialization must be declared in a namespace that encloses the template, so the
// test's namespaces close above and open again below. It must also come before the first get_json
// of this type, which would otherwise use the general template.
template <>
struct tarn::json::Record<tarn::lcu::Summoner> {
  static constexpr std::string_view name = "Summoner";
  // Pairs each JSON key with the member it is read into, so {"id":1} sets id to 1.
  static constexpr auto fields = std::tuple{Field{"id", &tarn::lcu::Summoner::id}};
};

namespace tarn::lcu {
namespace {

TEST_F(LcuClientTest, GetJsonReadsTheTypeOrFailsWithJson) {
  const LcuClient client = make_client();
  lcu.answer("GET", "/list", respond(200, "[1,2,3]"));
  lcu.answer("GET", "/object", respond(200, R"({"id":1})"));
  // An empty body reads as null, which is a value and therefore has to convert. Asking for a list
  // fails below with a JSON error instead of giving absence.
  lcu.answer("GET", "/empty", respond(200));
  lcu.answer("GET", "/error", respond(500, R"({"message":"down"})"));

  EXPECT_EQ(*run_ok(client.get_json<std::vector<int>>("/list")), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(run_ok(client.get_json<Summoner>("/object"))->id, 1u);
  // No answer was set for this path, so the fake client replies 404, and the typed read passes
  // that on as an empty optional.
  EXPECT_FALSE(run_ok(client.get_json<std::vector<int>>("/missing")));

  auto object = run(client.get_json<std::vector<int>>("/object"));
  ASSERT_FALSE(object);
  // The exchange itself worked, so the kind is Json and not Http or Status. The text names what
  // was found and what the type expected.
  EXPECT_EQ(object.error().kind(), LcuError::Kind::Json);
  EXPECT_EQ(object.error().to_string(), "json: invalid type: map, expected a sequence");
  EXPECT_EQ(run(client.get_json<std::vector<int>>("/empty")).error().to_string(),
            "json: invalid type: null, expected a sequence");
  // The status is judged before the body is converted: the caller gets the server's message, not a
  // complaint that an object is no list.
  EXPECT_EQ(run(client.get_json<std::vector<int>>("/error")).error().to_string(), "GET /error returned 500: down");
}

TEST_F(LcuClientTest, TheRecorderSeesExchangesWhoseBodyWasRead) {
  const auto file = std::filesystem::path(::testing::TempDir()) / "lcu_client_recording.jsonl";
  auto recorder = Recorder::create(file);
  ASSERT_TRUE(recorder);
  // Room on a loaded machine for the answers that must be read; the two
  // stalled requests each wait it out.
  const LcuClient client = make_client(lcu, *recorder, 1500ms);
  // The caller sees only absence for this GET, yet the recording keeps the status and the body of
  // the 404.
  lcu.answer("GET", "/lol-a", respond(404, R"({"message":"gone","b":1})"));
  lcu.answer("GET", "/lol-b", respond(500, "oops"));
  // This GET succeeds but leaves no line in the recording. The GET of /lol-chat and the POST to
  // /lol-chat/v1/conversations do leave one, so a shared path prefix alone does not keep an
  // exchange out.
  lcu.answer("GET", "/lol-chat/v1/me", respond(200, "{}"));
  lcu.answer("GET", "/lol-chat", respond(200, "1"));
  lcu.answer("POST", "/lol-chat/v1/conversations", respond(200, "{}"));
  lcu.answer("DELETE", "/lol-c", respond(404));
  // The answer's body starts and never completes, so the request runs into its time limit. With no
  // whole body read there is nothing to record, for the GET and the POST alike.
  FakeAnswer stalled = respond(200, "{");
  stalled.stall_body = true;
  lcu.answer("GET", "/lol-stalled", stalled);
  lcu.answer("POST", "/lol-stalled", stalled);

  EXPECT_FALSE(run_ok(client.get("/lol-a")));
  EXPECT_FALSE(run(client.get("/lol-b")));
  EXPECT_TRUE(run(client.get("/lol-chat/v1/me")));
  EXPECT_TRUE(run(client.get("/lol-chat")));
  EXPECT_TRUE(run(client.post("/lol-chat/v1/conversations", json::Value::parse(R"({"b":[],"a":"x"})"))));
  EXPECT_FALSE(run(client.delete_("/lol-c")));
  EXPECT_FALSE(run(client.get("/lol-stalled")));
  EXPECT_FALSE(run(client.post("/lol-stalled", 1)));

  // The recorder is still alive here, so the comparison also requires that each line has reached
  // the file by the time its request returns.
  std::ifstream input(file);
  std::vector<std::string> lines;
  for (std::string line; std::getline(input, line);) {
    // The time stamp differs from run to run; setting it to 0 lets the lines be compared whole.
    lines.push_back(std::regex_replace(line, std::regex(R"("t":\d+)"), R"("t":0)"));
  }
  // A GET line holds the answer's body, while a request line holds the body that was sent: the
  // POST shows {"a":"x","b":[]}, not the {} it was answered with. A request without a body is
  // written as null. Lines come in the order of the calls.
  const std::vector<std::string> expected = {
      R"({"type":"get","t":0,"uri":"/lol-a","status":404,"body":{"b":1,"message":"gone"}})",
      R"({"type":"get","t":0,"uri":"/lol-b","status":500,"body":"oops"})",
      R"({"type":"get","t":0,"uri":"/lol-chat","status":200,"body":1})",
      R"({"type":"request","t":0,"method":"POST","uri":"/lol-chat/v1/conversations","body":{"a":"x","b":[]},"status":200})",
      R"({"type":"request","t":0,"method":"DELETE","uri":"/lol-c","body":null,"status":404})",
  };
  EXPECT_EQ(lines, expected);
}

TEST_F(LcuClientTest, TheTimeLimitCoversTheWholeExchange) {
  // Room on a loaded machine for the last answer's new connection.
  const LcuClient client = make_client(lcu, nullptr, 1500ms);
  // The two answers stop at different points: this one sends its head and part of the body, the
  // slow one sends nothing for 5 s, well over the 1.5 s limit. Both must end in the same error, so
  // the limit cannot stop at the head.
  FakeAnswer stalled = respond(200, R"({"partial":)");
  stalled.stall_body = true;
  FakeAnswer slow = respond(200, "{}");
  slow.delay = 5s;
  lcu.answer("GET", "/stalled", stalled);
  lcu.answer("GET", "/slow", slow);
  lcu.answer("POST", "/slow", slow);

  EXPECT_EQ(get_error(client, "/stalled"), "http: read: timed out");
  EXPECT_EQ(get_error(client, "/slow"), "http: read: timed out");
  auto post = run(client.post("/slow", json::Value::object()));
  ASSERT_FALSE(post);
  EXPECT_EQ(post.error().to_string(), "http: read: timed out");
  lcu.answer("GET", "/fast", respond(200, "1"));
  EXPECT_EQ(*run_ok(client.get("/fast")), json::Value(1)) << "a timed-out connection is not reused";
}

TEST_F(LcuClientTest, TransportFailuresAreHttpErrors) {
  std::uint16_t closed_port = 0;
  {
    // Starting a server and letting it go at the end of this block yields a port nobody listens
    // on, which gives a refused connection.
    FakeLcu gone;
    closed_port = gone.port();
  }
  struct Case {
    std::string base_url;
    std::string path;
    std::string error;
  };
  const std::string port = std::to_string(closed_port);
  // Each error is compared as a prefix, because the entries ending in "invalid URL: " leave the
  // rest of the wording open. Ports 0 and 99999 are both refused as bad; the largest TCP port is
  // 65535.
  const Case cases[] = {
      {"https://127.0.0.1:" + port, "/p", "http: connect: Connection refused"},
      {"http://127.0.0.1:" + port, "/p", "http: connect: Connection refused"},
      {"https://127.0.0.1:99999", "/p", "http: invalid URL: bad port 99999"},
      {"ftp://127.0.0.1:1", "/p", "http: unsupported URL scheme: ftp"},
      {"not a url", "/p", "http: invalid URL: "},
      {lcu.base_url(), "/with space", "http: invalid URL: "},
      {lcu.base_url(), "no-slash", R"(http: invalid URL: the path must begin with "/")"},
      {"https://127.0.0.1:0", "/p", "http: invalid URL: bad port 0"},
  };
  for (const Case& c : cases) {
    // Creating the client succeeds even for "not a url": the address is kept as given and judged
    // only when a request is made.
    auto client = LcuClient::create(credentials_of(c.base_url, "t"), nullptr, {lcu.root_pem()});
    ASSERT_TRUE(client);
    EXPECT_EQ(client->base_url(), c.base_url);
    const std::string error = get_error(*client, c.path);
    EXPECT_TRUE(error.starts_with(c.error)) << c.base_url << c.path << " gave " << error;
    // The same address and path must fail for a request with a body too; only the kind of error is
    // compared here.
    auto post = run(client->post(c.path, 1));
    ASSERT_FALSE(post);
    EXPECT_EQ(post.error().kind(), LcuError::Kind::Http);
  }
  // The two cases that use the running server have a bad path, and they fail before anything is
  // sent to it.
  EXPECT_TRUE(lcu.requests().empty());
}

TEST_F(LcuClientTest, PlainHttpWorksForHttpUrls) {
  FakeLcu plain({.tls = false});
  plain.answer("GET", "/p", respond(200, "[true]"));
  EXPECT_EQ(*run_ok(make_client(plain).get("/p")), json::Value::parse("[true]"));
  // The client was given a root certificate as usual; for an http URL it goes unused and no
  // handshake takes place.
  EXPECT_EQ(plain.handshakes(), 0u);
}

TEST_F(LcuClientTest, BuildingFailsOnAnUnusableRootCertificate) {
  auto client = LcuClient::create(lcu.credentials(), nullptr, {"not a certificate"});
  ASSERT_FALSE(client);
  EXPECT_EQ(client.error().kind(), LcuError::Kind::Http);
  EXPECT_TRUE(client.error().to_string().starts_with("http: unusable root certificate: ")) << client.error().to_string();

  // This text has the PEM frame but no usable certificate inside. Asked directly, the connector
  // reports the Tls kind, whereas creating a client above reports its bad root as Http.
  auto connector = league_tls_connector("-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n");
  ASSERT_FALSE(connector);
  EXPECT_EQ(connector.error().kind(), LcuError::Kind::Tls);

  EXPECT_TRUE(add_league_root()) << "the built-in root certificate parses";
  EXPECT_TRUE(league_tls_connector());
  // The recorder and the options can be left out, and creating a client needs no server at the
  // address.
  EXPECT_TRUE(LcuClient::create(credentials_of("https://127.0.0.1:1", "t")));
}

TEST_F(LcuClientTest, OnlyCertificatesUnderTheTrustedRootNamingTheHostAreAccepted) {
  struct Case {
    testing::ServerCertificate certificate;
    std::string error;  // empty when accepted
  };
  const Case cases[] = {
      {testing::ServerCertificate::CommonNameOnly, ""},
      {testing::ServerCertificate::IpAlternativeName, ""},
      {testing::ServerCertificate::OtherIpAlternativeName,
       "http: TLS handshake: certificate verify failed: IP address mismatch"},
      {testing::ServerCertificate::ForeignRoot,
       "http: TLS handshake: certificate verify failed: unable to get local issuer certificate"},
  };
  for (const Case& c : cases) {
    // Each case has its own server, so the request count and the server names seen below belong to
    // that case alone.
    FakeLcu server({.certificate = c.certificate});
    server.answer("GET", "/p", respond(200, "1"));
    auto client = LcuClient::create(server.credentials(), nullptr, {server.root_pem()});
    ASSERT_TRUE(client);
    auto result = run(client->get("/p"));
    EXPECT_EQ(result ? std::string() : result.error().to_string(), c.error) << static_cast<int>(c.certificate);
    // A refused certificate ends the exchange during the handshake, so the request with its
    // Authorization header never reaches the server.
    EXPECT_EQ(server.requests().size(), c.error.empty() ? 1u : 0u);
    if (c.error.empty()) {
      EXPECT_EQ(server.server_names(), std::vector<std::string>{""}) << "no server name for an address";
    }
  }
  // A DNS host is indicated to the server and matched by DNS names.
  FakeLcu named({.certificate = testing::ServerCertificate::DnsLocalhost});
  named.answer("GET", "/p", respond(200, "1"));
  // The same server is reached once by name and once by address. Its certificate covers only the
  // name, so the second attempt must fail although the root is trusted.
  const std::string localhost_url = "https://localhost:" + std::to_string(named.port());
  auto by_name = LcuClient::create(credentials_of(localhost_url, named.credentials().token), nullptr,
                                   {named.root_pem()});
  EXPECT_EQ(get_error(*by_name, "/p"), "no error");
  // Checked before the client by address connects, so that the list holds just the one handshake
  // made by name.
  EXPECT_EQ(named.server_names(), std::vector<std::string>{"localhost"});
  auto by_address = LcuClient::create(named.credentials(), nullptr, {named.root_pem()});
  EXPECT_EQ(get_error(*by_address, "/p"), "http: TLS handshake: certificate verify failed: IP address mismatch");

  // The reverse case: the fixture's default certificate is accepted for the address but does not
  // name localhost.
  auto wrong_name = LcuClient::create(
      credentials_of("https://localhost:" + std::to_string(lcu.port()), lcu.credentials().token), nullptr,
      {lcu.root_pem()});
  EXPECT_EQ(get_error(*wrong_name, "/p"), "http: TLS handshake: certificate verify failed: hostname mismatch");

  // A root that is not this server's is refused as well.
  auto stranger = LcuClient::create(lcu.credentials(), nullptr, {testing::TestAuthority("Stranger Root").root_pem()});
  EXPECT_EQ(get_error(*stranger, "/p"),
            "http: TLS handshake: certificate verify failed: unable to get local issuer certificate");
}

// A deleter type of its own lets unique_ptr free the certificate through OpenSSL; a plain delete
// would be wrong for an X509.
struct X509Free {
  void operator()(X509* certificate) const { X509_free(certificate); }
};

// The caller owns the certificate returned. OpenSSL gives null for text it cannot read, which the
// test checks before using it.
std::unique_ptr<X509, X509Free> parse_certificate(const std::string& pem) {
  // The BIO reads straight from the string's memory without copying it, so the string has to
  // outlive it; here it is released before the function returns.
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), &BIO_free);
  return std::unique_ptr<X509, X509Free>(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
}

TEST(CertificateNamesHost, UsesTheCommonNameOnlyWithoutAlternativeNames) {
  struct Case {
    testing::CertificateNames names;
    const char* host;
    bool accepted;
  };
  // One alternative name of either sort switches the common name off: with the common name
  // "localhost" and only an IP entry, "localhost" is refused. Names compare without regard to
  // case, and "*" stands for exactly one label, so "*.example.test" covers "a.example.test" but
  // neither "example.test" nor "a.b.example.test".
  const Case cases[] = {
      {{.common_name = "127.0.0.1"}, "127.0.0.1", true},
      {{.common_name = "127.0.0.1"}, "127.0.0.2", false},
      {{.common_name = "127.0.0.1"}, "localhost", false},
      {{.common_name = "127.0.0.1", .ip_addresses = {"127.0.0.1"}}, "127.0.0.1", true},
      {{.common_name = "127.0.0.1", .ip_addresses = {"127.0.0.2"}}, "127.0.0.1", false},
      {{.common_name = "127.0.0.1", .dns_names = {"localhost"}}, "127.0.0.1", false},
      {{.common_name = "x", .ip_addresses = {"::1"}}, "::1", true},
      {{.common_name = "localhost"}, "localhost", true},
      {{.common_name = "localhost"}, "LocalHost", true},
      {{.common_name = "localhost"}, "127.0.0.1", false},
      {{.common_name = "other", .dns_names = {"localhost"}}, "localhost", true},
      {{.common_name = "localhost", .dns_names = {"other"}}, "localhost", false},
      {{.common_name = "localhost", .ip_addresses = {"127.0.0.1"}}, "localhost", false},
      {{.common_name = "x", .dns_names = {"*.example.test"}}, "a.example.test", true},
      {{.common_name = "x", .dns_names = {"*.example.test"}}, "example.test", false},
      {{.common_name = "x", .dns_names = {"*.example.test"}}, "a.b.example.test", false},
  };
  const testing::TestAuthority authority;
  for (const Case& c : cases) {
    // The certificates are really issued and parsed but no connection is made, so the name check
    // is tested apart from the handshake.
    const auto certificate = parse_certificate(authority.issue(c.names).certificate_pem);
    ASSERT_TRUE(certificate);
    EXPECT_EQ(certificate_names_host(certificate.get(), c.host), c.accepted)
        << "CN " << c.names.common_name << ", host " << c.host;
  }
}

TEST_F(LcuClientTest, CopiesShareKeptAliveConnections) {
  lcu.answer("GET", "/p", respond(200, "1"));
  const LcuClient client = make_client();
  for (int i = 0; i < 5; ++i) {
    // Each copy is gone before the next round. The connection stays open because the pool belongs
    // to all copies together and the original still holds it.
    const LcuClient copy = client;
    EXPECT_TRUE(run(copy.get("/p")));
  }
  EXPECT_EQ(lcu.handshakes(), 1u);
  EXPECT_EQ(lcu.connections(), 1u);

  // Concurrent requests each get their own connection and their own answer.
  using namespace boost::asio::experimental::awaitable_operators;
  lcu.answer("GET", "/a", respond(200, R"("a")"));
  lcu.answer("GET", "/b", respond(200, R"("b")"));
  // Both requests are under way at once. The pool has one idle connection from the rounds above,
  // so one request takes it and the other opens a new one: the handshakes go from 1 to 2.
  auto [a, b] = run(client.get("/a") && client.get("/b"));
  EXPECT_EQ(**a, json::Value("a"));
  EXPECT_EQ(**b, json::Value("b"));
  EXPECT_EQ(lcu.handshakes(), 2u);
}

TEST_F(LcuClientTest, CopiesWorkConcurrentlyFromManyThreads) {
  constexpr int kPaths = 15;
  for (int i = 0; i < kPaths; ++i) lcu.answer("GET", "/p" + std::to_string(i), respond(200, std::to_string(i)));
  Runtime runtime(4);
  const LcuClient client = make_client();
  for (int round = 0; round < 3; ++round) {
    std::vector<std::future<LcuResult<std::optional<json::Value>>>> answers;
    for (int i = 0; i < kPaths; ++i) {
      // The copy of the client is a temporary that ends with this statement while its request may
      // still be running on another thread; the request itself has to keep what it needs.
      answers.push_back(boost::asio::co_spawn(runtime.executor(), LcuClient(client).get("/p" + std::to_string(i)),
                                              boost::asio::use_future));
    }
    // Waits for the whole round before the next begins, so that its connections can be used again.
    // Each answer holds the number of its own path, so a mix-up between connections would show.
    for (int i = 0; i < kPaths; ++i) {
      auto answer = answers[i].get();
      ASSERT_TRUE(answer) << answer.error().to_string();
      EXPECT_EQ(**answer, json::Value(i));
    }
  }
  // Three rounds make 45 requests, but at most 15 run at a time, so 15 connections must be enough.
  EXPECT_LE(lcu.handshakes(), static_cast<std::size_t>(kPaths)) << "later rounds reuse the first round's connections";
}

TEST_F(LcuClientTest, AConnectionClosedWhileIdleIsReplacedOnce) {
  lcu.answer("GET", "/p", respond(200, "1"));
  lcu.answer("POST", "/p", respond(200, "2"));
  const LcuClient client = make_client();
  EXPECT_TRUE(run(client.get("/p")));
  lcu.stop();  // closes the idle connection from the server's side
  lcu.start();
  // The client still holds the connection the server has closed; the caller sees no error, just
  // one more handshake.
  EXPECT_EQ(*run_ok(client.get("/p")), json::Value(1));
  EXPECT_EQ(lcu.handshakes(), 2u);
  lcu.stop();
  lcu.start();
  // A POST may move to a new connection here because the server closed the old one before the
  // request was sent and so cannot have acted on it. The next test covers a server that did read
  // the request.
  EXPECT_EQ(run_ok(client.post("/p", 0)), json::Value(2));
  EXPECT_EQ(lcu.handshakes(), 3u);
  EXPECT_EQ(lcu.requests().size(), 3u) << "each request reached the server once";
}

TEST_F(LcuClientTest, ARequestTheServerReadWithoutAnsweringGoesOutAgainOnlyWhenRepeatable) {
  struct Case {
    Method method;
    int sent;  // how often the server reads it
  };
  // PUT and DELETE may be repeated because sending them twice has the same effect as once; a
  // second POST or PATCH could act twice.
  const Case cases[] = {{Method::Post, 1}, {Method::Patch, 1}, {Method::Put, 2}, {Method::Delete, 2}};
  for (const Case& c : cases) {
    // Answers GETs and keeps their connections; reads anything else whole
    // and hangs up without a word.
    std::atomic<int> unanswered{0};
    // The handler refers to the counter, which is declared before the peer and therefore outlives
    // it.
    testing::RawPeer peer(
        [&unanswered](testing::RawConnection& connection) -> boost::asio::awaitable<void> {
          for (;;) {
            const std::string head = co_await connection.read_until("\r\n\r\n");
            // An empty head means the other side has closed the connection, which ends the loop.
            if (head.empty()) co_return;
            // The body has to be read whole before hanging up, so that the request counts as read
            // by the server. A DELETE without a body has no Content-Length, which is taken as 0.
            const std::string length = testing::header_value(head, "Content-Length");
            co_await connection.read_exactly(length.empty() ? 0 : std::stoul(length));
            if (!head.starts_with("GET ")) {
              ++unanswered;
              co_return;
            }
            co_await connection.write(testing::http_answer(200, "1", true));
          }
        },
        {.tls = true});
    auto client = LcuClient::create(peer.credentials(), nullptr, {peer.root_pem()});
    ASSERT_TRUE(client);
    // Puts a connection into the pool first, so that the request under test goes out on a reused
    // one, where a hang-up could also mean that the connection had gone stale.
    ASSERT_TRUE(run(client->get("/p"))) << "leaves a kept-alive connection";
    std::optional<json::Value> body;
    if (c.method != Method::Delete) body = json::Value::object();
    auto answer = run(client->request(c.method, "/p", body));
    ASSERT_FALSE(answer) << method_name(c.method);
    EXPECT_EQ(answer.error().kind(), LcuError::Kind::Http) << method_name(c.method);
    // For PUT the peer reads the first try on the reused connection and the second on a new one,
    // and hangs up on both: 2 reads, then the error. One repeat is therefore the limit.
    EXPECT_EQ(unanswered, c.sent) << method_name(c.method);
  }
}

// Requests are small writes answered at once; none waits for the previous
// write's acknowledgement (Nagle's algorithm is off).
TEST_F(LcuClientTest, PooledConnectionsSendWithoutNaglesDelay) {
  lcu.answer("GET", "/p", respond(200, "1"));
  const LcuClient client = make_client();
  ASSERT_TRUE(run(client.get("/p")));
  const std::vector<bool> sockets = testing::no_delay_towards(lcu.port());
  // Without this check an empty list would let the loop below pass with nothing tested. The client
  // must still be alive here, as it holds the pool.
  ASSERT_FALSE(sockets.empty()) << "the connection stays in the pool";
  for (const bool no_delay : sockets) EXPECT_TRUE(no_delay);
}

TEST_F(LcuClientTest, ARequestOutlivesTheClientThatStartedIt) {
  lcu.answer("GET", "/p", respond(200, "7"));
  lcu.answer("DELETE", "/p", respond(200, "8"));
  // An awaitable does not start until it is awaited or spawned, so nothing has been sent when the
  // temporary client is destroyed at the end of this line. The task must itself hold the
  // credentials, the pool and the path it will use.
  auto pending_get = make_client().get("/p");
  auto pending_delete = make_client().delete_("/p");
  EXPECT_EQ(*run_ok(std::move(pending_get)), json::Value(7));
  EXPECT_EQ(run_ok(std::move(pending_delete)), json::Value(8));
}


// A kept-alive connection opened on the serial context sits in the pool of a
// client that only a task waiting on the worker context still holds when the
// runtime goes: the teardown must free that connection while both contexts
// still exist.
TEST_F(LcuClientTest, ARuntimeGoesSafelyWithAPooledConnectionHeldByAPendingTask) {
  lcu.answer("GET", "/p", respond(200, "1"));
  std::optional<LcuClient> client = make_client();
  std::optional<Runtime> runtime;
  runtime.emplace(2, 1);
  // The tasks' own lambdas go out of scope here, so that only the runtime's
  // pending work still holds copies of the client when it is destroyed.
  {
    auto fetch = [client = *client]() -> boost::asio::awaitable<bool> {
      auto answer = co_await client.get("/p");
      co_return answer.has_value();
    };
    // Waiting for the result ensures that the request is over and its connection has been opened
    // before the next task is started.
    ASSERT_TRUE(boost::asio::co_spawn(runtime->serial_executor(), fetch, boost::asio::use_future).get());
  }

  std::promise<void> waiting;
  {
    // The client is captured but never used: the copy is there to keep the pool alive for as long
    // as this task exists.
    auto hold = [client = *client, &waiting]() -> boost::asio::awaitable<void> {
      // An hour is far longer than the test runs, so the task is still waiting when the runtime is
      // destroyed.
      boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, 1h);
      waiting.set_value();
      co_await timer.async_wait(boost::asio::use_awaitable);
    };
    boost::asio::co_spawn(runtime->executor(), hold, boost::asio::detached);
  }
  // Ensures that the task has really started; otherwise the runtime could be destroyed before the
  // coroutine had run at all.
  waiting.get_future().wait();
  // The order matters: with the test's own client gone first, the waiting task's copy is the last
  // one, so the pool ends during the destruction of the runtime and not after it.
  client.reset();
  runtime.reset();
  // The waiting task sent nothing, so the server saw only the one request and the one connection
  // that was left in the pool.
  EXPECT_EQ(lcu.requests().size(), 1u);
  EXPECT_EQ(lcu.connections(), 1u);
}

}  // namespace
}  // namespace tarn::lcu
