// Where a URL points and what to ask there, for the HTTP clients and the
// event socket.
#pragma once

#include <string>
#include <string_view>

#include "common/result.hpp"

namespace tarn::lcu {

struct UrlTarget {
  bool tls = false;
  std::string host;         // without the brackets of an IPv6 literal
  std::string port;         // the URL's, or the scheme's default
  std::string host_header;  // host and port as the URL writes them
  std::string resource;     // path and query, "/" at least
  std::string origin;       // scheme, host and port: connections are shared per origin
};

// Reads an absolute URL whose scheme is `plain_scheme` or `secure_scheme`
// (the latter meaning TLS, default port 443; otherwise 80). The error is a
// text such as "invalid URL: bad port 70000" or "unsupported URL scheme: ftp".
Result<UrlTarget, std::string> parse_url_target(std::string_view url, std::string_view plain_scheme,
                                                std::string_view secure_scheme);

}  // namespace tarn::lcu
