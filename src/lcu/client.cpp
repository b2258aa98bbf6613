// The League client's REST requests: building the client, turning answers
// into values or Status errors, and reporting exchanges to the recorder.
#include "lcu/client.hpp"

#include <openssl/evp.h>

#include "common/text.hpp"
#include "lcu/http_client.hpp"
#include "lcu/recorder.hpp"
#include "lcu/tls.hpp"

namespace tarn::lcu {

namespace detail {

// Sends REST requests over an immutable state object that copies of a client share. Creating a
// client first checks the authorization header, then gets the TLS part from the trust, then builds
// the HTTP client. The public methods pass the shared state to free coroutines, which send the
// request, return a transport failure as an error and otherwise choose between value and Status
// error by the status code. JSON exchanges are shown to the recorder before that choice, so failed
// answers reach it too.
struct LcuClientState {
  std::string base_url;
  HttpClient http;
  std::shared_ptr<Recorder> recorder;
};

}  // namespace detail

namespace {

using State = std::shared_ptr<const detail::LcuClientState>;

// The user name is fixed by the League client API.
constexpr std::string_view kUserName = "riot";
// Paths whose GETs are too frequent and too private to record.
constexpr std::string_view kUnrecordedGetPrefix = "/lol-chat/";

// Every started group of 3 bytes gives 4 characters, and EVP_EncodeBlock also writes a closing
// NUL, hence the extra 1. For the 5 bytes of "riot:" that is 4 * (7 / 3) + 1 = 9.
std::string base64(std::string_view bytes) {
  std::string encoded(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded.data()),
                                     reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  // The returned length leaves out the NUL, so this cuts it off; 9 becomes 8 in the example above.
  encoded.resize(static_cast<std::size_t>(length));
  return encoded;
}

// Refuses control characters other than tab, and DEL; bytes from 0x80 up pass. The cast matters
// for them, because a signed char would be negative and count as below 0x20.
bool is_valid_header_value(std::string_view value) {
  for (const char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && byte != '\t') || byte == 0x7F) return false;
  }
  return true;
}

bool is_success(std::uint16_t status) { return status >= 200 && status <= 299; }

// State and path are taken by value, so the coroutine frame owns them while it is suspended in
// send.
boost::asio::awaitable<LcuResult<std::optional<json::Value>>> run_get(State state, std::string path) {
  auto response = co_await state->http.send(Method::Get, state->base_url + path, std::nullopt);
  if (!response) co_return LcuError::http(std::move(response.error()));
  json::Value body = read_body(response->body);
  // Must come before the next line, which moves the body away.
  if (state->recorder && !path.starts_with(kUnrecordedGetPrefix)) state->recorder->get(path, response->status, body);
  if (is_success(response->status)) co_return std::optional<json::Value>(std::move(body));
  // An empty optional means 404 only; a 2xx answer with an empty body gives an optional that holds
  // JSON null.
  if (response->status == 404) co_return std::optional<json::Value>();
  co_return status_error(method_name(Method::Get), path, response->status, body);
}

// Hands the body over unparsed; it is read as JSON only to word a Status error.
boost::asio::awaitable<LcuResult<std::optional<std::string>>> run_get_bytes(State state, std::string path) {
  auto response = co_await state->http.send(Method::Get, state->base_url + path, std::nullopt);
  if (!response) co_return LcuError::http(std::move(response.error()));
  if (is_success(response->status)) co_return std::optional<std::string>(std::move(response->body));
  if (response->status == 404) co_return std::optional<std::string>();
  co_return status_error(method_name(Method::Get), path, response->status, read_body(response->body));
}

boost::asio::awaitable<LcuResult<json::Value>> run_request(State state, Method method, std::string path,
                                                           std::optional<json::Value> body) {
  std::optional<std::string> text;
  // The value is written out as text, not moved, because the recorder still needs it after the
  // send. A given JSON null is sent as the text "null", while no body stays nullopt.
  if (body) text = json::dump(*body);
  auto response = co_await state->http.send(method, state->base_url + path, std::move(text));
  if (!response) co_return LcuError::http(std::move(response.error()));
  json::Value answer = read_body(response->body);
  // The recorder gets the request's body and the answer's status, not the answer's body. The
  // pointer refers to this coroutine's own parameter and is null when there was no body.
  if (state->recorder) state->recorder->request(method_name(method), path, body ? &*body : nullptr, response->status);
  if (is_success(response->status)) co_return answer;
  co_return status_error(method_name(method), path, response->status, answer);
}

}  // namespace

std::string basic_auth_header(const Credentials& credentials) {
  return "Basic " + base64(std::string(kUserName) + ":" + credentials.token);
}

LcuResult<std::string> authorization_header(const Credentials& credentials) {
  std::string value = basic_auth_header(credentials);
  if (!is_valid_header_value(value)) return LcuError::other("auth header: failed to parse header value");
  return value;
}

// Never fails: the text 12 becomes the number 12, while a plain word such as oops becomes the
// string "oops".
json::Value read_body(std::string_view body_bytes) {
  if (body_bytes.empty()) return json::Value();
  auto document = json::parse(body_bytes);
  if (document) return std::move(*document);
  return json::Value(from_utf8_lossy(body_bytes));
}

LcuError status_error(std::string_view method, std::string_view path, std::uint16_t status, const json::Value& body) {
  std::optional<std::string> message;
  // The body can be any JSON value here, so its type is checked before the lookup.
  // {"message":"busy"} gives busy; {"message":5} falls through to the dump of the whole object.
  if (body.is_object()) {
    const auto member = body.find("message");
    if (member != body.end() && member->is_string()) message = member->get<std::string>();
  }
  return LcuError::status(std::string(method), std::string(path), status, message ? *message : json::dump(body));
}

LcuResult<LcuClient> LcuClient::create(const Credentials& credentials, std::shared_ptr<Recorder> recorder,
                                       ClientOptions options) {
  // The temporary trust lives until this call returns, long enough for the other overload to take
  // the TLS part from it.
  return create(credentials, std::move(recorder), LeagueTrust(options.trust_anchor_pem), options.time_limit);
}

LcuResult<LcuClient> LcuClient::create(const Credentials& credentials, std::shared_ptr<Recorder> recorder,
                                       const LeagueTrust& trust, std::chrono::milliseconds time_limit) {
  auto authorization = authorization_header(credentials);
  if (!authorization) return authorization.error();
  auto tls = trust.for_http();
  if (!tls) return tls.error();
  HttpClient http(HttpClientConfig{*tls, time_limit, std::move(*authorization)});
  return LcuClient(std::make_shared<const detail::LcuClientState>(
      detail::LcuClientState{credentials.base_url, std::move(http), std::move(recorder)}));
}

// The reference stays valid as long as some client or running request still holds this state.
const std::string& LcuClient::base_url() const { return state_->base_url; }

// Only the connection pool is new; both clients report to the same recorder.
LcuClient LcuClient::with_own_connections() const {
  return LcuClient(std::make_shared<const detail::LcuClientState>(
      detail::LcuClientState{state_->base_url, state_->http.with_own_pool(), state_->recorder}));
}

boost::asio::awaitable<LcuResult<std::optional<json::Value>>> LcuClient::get(std::string path) const {
  return run_get(state_, std::move(path));
}

boost::asio::awaitable<LcuResult<std::optional<std::string>>> LcuClient::get_bytes(std::string path) const {
  return run_get_bytes(state_, std::move(path));
}

boost::asio::awaitable<LcuResult<json::Value>> LcuClient::request(Method method, std::string path,
                                                                  std::optional<json::Value> body) const {
  return run_request(state_, method, std::move(path), std::move(body));
}

boost::asio::awaitable<LcuResult<json::Value>> LcuClient::post(std::string path, json::Value body) const {
  return request(Method::Post, std::move(path), std::move(body));
}

boost::asio::awaitable<LcuResult<json::Value>> LcuClient::put(std::string path, json::Value body) const {
  return request(Method::Put, std::move(path), std::move(body));
}

boost::asio::awaitable<LcuResult<json::Value>> LcuClient::patch(std::string path, json::Value body) const {
  return request(Method::Patch, std::move(path), std::move(body));
}

// Passes no body at all, unlike the verbs above, which always pass one.
boost::asio::awaitable<LcuResult<json::Value>> LcuClient::delete_(std::string path) const {
  return request(Method::Delete, std::move(path), std::nullopt);
}

}  // namespace tarn::lcu
