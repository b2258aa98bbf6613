/*
 * Builds the WebSocket addresses the relay client connects to from the configured relay URL. Both
 * URL builders first put the URL through relay_ws_base; the session builder also percent-encodes
 * its token before appending it. The functions keep no state, and none of them reports an error: a
 * URL without a known scheme simply passes through.
 */
#include "server/relay/relay_url.hpp"

#include <fmt/format.h>

namespace tarn::server {
namespace {

bool is_unreserved(unsigned char byte) {
  return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
         byte == '-' || byte == '.' || byte == '_' || byte == '~';
}

}  // namespace

std::string relay_ws_base(std::string_view url) {
  while (url.ends_with('/')) url.remove_suffix(1);
  const std::size_t separator = url.find("://");
  if (separator == std::string_view::npos) return std::string(url);
  const std::string_view scheme = url.substr(0, separator);
  const std::string_view rest = url.substr(separator + 3);
  if (scheme == "http") return fmt::format("ws://{}", rest);
  if (scheme == "https") return fmt::format("wss://{}", rest);
  return std::string(url);
}

std::string relay_control_url(std::string_view relay_url) {
  return fmt::format("{}/relay/v1/desktop", relay_ws_base(relay_url));
}

std::string relay_session_url(std::string_view relay_url, std::string_view token) {
  return fmt::format("{}/relay/v1/session/{}", relay_ws_base(relay_url), percent_encode_segment(token));
}

std::string percent_encode_segment(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string encoded;
  encoded.reserve(bytes.size());
  for (const char c : bytes) {
    // Plain char may be signed; without the cast, bytes from 0x80 up could turn into negative
    // indexes below.
    const auto byte = static_cast<unsigned char>(c);
    if (is_unreserved(byte)) {
      encoded.push_back(c);
      continue;
    }
    encoded.push_back('%');
    // High half first: "/" is 0x2F, so digits 2 and F give "%2F".
    encoded.push_back(kDigits[byte >> 4]);
    encoded.push_back(kDigits[byte & 0x0F]);
  }
  return encoded;
}

}  // namespace tarn::server
