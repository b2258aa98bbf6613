// URL reading on Boost.URL, with the checks it leaves to its callers.
#include "lcu/url.hpp"

#include <boost/url/grammar/ci_string.hpp>
#include <boost/url/parse.hpp>

namespace tarn::lcu {

Result<UrlTarget, std::string> parse_url_target(std::string_view url, std::string_view plain_scheme,
                                                std::string_view secure_scheme) {
  auto parsed = boost::urls::parse_uri(url);
  if (!parsed) return "invalid URL: " + parsed.error().message();
  const boost::urls::url_view& view = *parsed;

  UrlTarget target;
  const std::string_view scheme = view.scheme();
  // Schemes compare without regard to case, so "HTTPS" matches "https".
  if (boost::urls::grammar::ci_is_equal(scheme, secure_scheme)) {
    target.tls = true;
  } else if (!boost::urls::grammar::ci_is_equal(scheme, plain_scheme)) {
    return "unsupported URL scheme: " + std::string(scheme);
  }
  switch (view.host_type()) {
    case boost::urls::host_type::name:
    case boost::urls::host_type::ipv4:
    case boost::urls::host_type::ipv6: break;
    // Reached by a URL without an authority and by an IPvFuture address.
    default: return std::string("invalid URL: no host");
  }
  target.host = view.host_address();
  if (target.host.empty()) return std::string("invalid URL: no host");
  if (view.has_port() && !view.port().empty()) {
    // Boost.URL wraps numbers beyond 16 bits around.
    const std::string_view port = view.port();
    // The length test comes first so that std::stoul gets five digits at most and cannot overflow:
    // "70000" passes it and fails the range, "000443" fails on length.
    if (port.size() > 5 || std::stoul(std::string(port)) == 0 || std::stoul(std::string(port)) > 65535) {
      return "invalid URL: bad port " + std::string(port);
    }
    // Rewriting the number drops leading zeros: "00443" becomes "443", so both spellings give one
    // origin.
    target.port = std::to_string(view.port_number());
  } else {
    // Also taken when the colon is there but the port is empty.
    target.port = target.tls ? "443" : "80";
  }
  // Boost.URL takes "host:1234path" for host, port and a relative path.
  const std::string_view path = view.encoded_path();
  if (!path.empty() && !path.starts_with('/')) return std::string("invalid URL: the path must begin with \"/\"");
  target.host_header = view.encoded_host_and_port();
  target.resource = view.encoded_target();
  // A query without a path gets its slash here: "?a=1" becomes "/?a=1", and an empty target
  // becomes "/".
  if (!target.resource.starts_with('/')) target.resource.insert(0, "/");
  // The port is written out even when it is the default, so a secure URL without a port and one
  // with 443 share an origin.
  target.origin = std::string(scheme) + "://" + target.host + ":" + target.port;
  return target;
}

}  // namespace tarn::lcu
