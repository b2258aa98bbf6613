// Where the relay client connects: the WebSocket base of the configured relay
// URL, the control connection's URL and a relayed session's URL.
#pragma once

#include <string>
#include <string_view>

namespace tarn::server {

// The configured URL without its trailing slashes, with "http://" turned into
// "ws://" and "https://" into "wss://"; any other scheme, or none, unchanged.
std::string relay_ws_base(std::string_view url);

// "{base}/relay/v1/desktop".
std::string relay_control_url(std::string_view relay_url);

// "{base}/relay/v1/session/{token}", the token percent-encoded: every byte
// outside the unreserved characters of RFC 3986 (letters, digits, "-", ".",
// "_", "~") as %XX, so that the relay's text cannot reach past the path
// segment it names.
std::string relay_session_url(std::string_view relay_url, std::string_view token);

// The bytes as one path segment, percent-encoded as above.
std::string percent_encode_segment(std::string_view bytes);

}  // namespace tarn::server
