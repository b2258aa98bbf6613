// Sending a command's write and reading its outcome.
#include "core/commands/requests.hpp"

#include <utility>

namespace tarn::core {
namespace {

// Shared by the four writes below. Path and body are taken by value so the coroutine owns them
// while the request is pending; the client is only referenced.
boost::asio::awaitable<CommandResult> send(const lcu::LcuClient& client, lcu::Method method, std::string path,
                                           std::optional<json::Value> body) {
  auto answer = co_await client.request(method, std::move(path), std::move(body));
  if (!answer) co_return from_lcu_error(std::move(answer.error()));
  co_return CommandResult();
}

// Spelled out as ASCII ranges, so the result doesn't depend on the locale. "/" and "%" fall
// outside: "a/b" becomes "a%2Fb", so encode single segments or values, not a whole path.
bool is_unreserved(unsigned char byte) {
  return (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
         byte == '-' || byte == '.' || byte == '_' || byte == '~';
}

}  // namespace

boost::asio::awaitable<CommandResult> lcu_post(const lcu::LcuClient& client, std::string path,
                                               std::optional<json::Value> body) {
  // Not a coroutine itself: it hands back the awaitable of send, which already owns the moved path
  // and body.
  return send(client, lcu::Method::Post, std::move(path), std::move(body));
}

boost::asio::awaitable<CommandResult> lcu_put(const lcu::LcuClient& client, std::string path, json::Value body) {
  return send(client, lcu::Method::Put, std::move(path), std::move(body));
}

boost::asio::awaitable<CommandResult> lcu_patch(const lcu::LcuClient& client, std::string path, json::Value body) {
  return send(client, lcu::Method::Patch, std::move(path), std::move(body));
}

boost::asio::awaitable<CommandResult> lcu_delete(const lcu::LcuClient& client, std::string path) {
  return send(client, lcu::Method::Delete, std::move(path), std::nullopt);
}

std::string percent_encode(std::string_view text) {
  constexpr char kHexDigits[] = "0123456789ABCDEF";
  std::string encoded;
  encoded.reserve(text.size());
  for (const char c : text) {
    // Where char is signed, a byte such as 0xC3 would be negative and its shift a negative index;
    // as unsigned it gives 12 and 3, hence "%C3".
    const auto byte = static_cast<unsigned char>(c);
    if (is_unreserved(byte)) {
      encoded.push_back(c);
    } else {
      encoded.push_back('%');
      encoded.push_back(kHexDigits[byte >> 4]);
      encoded.push_back(kHexDigits[byte & 0xF]);
    }
  }
  return encoded;
}

}  // namespace tarn::core
