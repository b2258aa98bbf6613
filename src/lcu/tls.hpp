// TLS towards the League client: a client context that trusts one root
// certificate only, and the host check that fits the client's certificate
// (which names 127.0.0.1 in its common name and may carry no alternative name).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/verify_context.hpp>
#include <boost/asio/ssl/verify_mode.hpp>

#include "common/result.hpp"
#include "lcu/error.hpp"
#include "lcu/league_root.hpp"

namespace tarn::lcu {

// Whether the certificate names the host: an IP address must appear among the
// certificate's IP alternative names, a DNS name among its DNS alternative
// names (wildcards as usual). Only a certificate without any alternative name
// is matched by its common name instead, which must equal the host.
bool certificate_names_host(X509* certificate, std::string_view host);

// True for an IPv4 or IPv6 literal (without brackets).
bool is_ip_literal(std::string_view host);

// Verify callback for one host: the chain must have verified, and the
// server's own certificate must name the host (see certificate_names_host).
class HostVerifier {
 public:
  explicit HostVerifier(std::string host) : host_(std::move(host)) {}
  bool operator()(bool preverified, boost::asio::ssl::verify_context& context) const;

 private:
  std::string host_;
};

// A client TLS configuration trusting one root certificate, with the
// built-in roots off and verification on. Cheap to copy; copies share the
// context, which any number of connections may use at once.
class TlsConnector {
 public:
  boost::asio::ssl::context& context() const { return *context_; }

  // Readies a stream made from context() for its handshake with `host`:
  // peer verification with the host check, and server name indication for
  // DNS names (never for IP literals), and record buffers kept for the
  // connection's life. Works for Asio's and Beast's streams.
  template <class SslStream>
  Result<void, std::string> prepare(SslStream& stream, const std::string& host) const {
    stream.set_verify_mode(boost::asio::ssl::verify_peer);
    stream.set_verify_callback(HostVerifier(host));
    keep_record_buffers(stream.native_handle());
    return set_server_name(stream.native_handle(), host);
  }

  // Why a failed handshake failed, in words, when certificate verification
  // refused the peer ("certificate verify failed: hostname mismatch");
  // otherwise `fallback`.
  static std::string describe_handshake_failure(SSL* ssl, std::string fallback);

 private:
  friend Result<TlsConnector, std::string> make_tls_connector(std::string_view trust_anchor_pem);
  explicit TlsConnector(std::shared_ptr<boost::asio::ssl::context> context) : context_(std::move(context)) {}

  static Result<void, std::string> set_server_name(SSL* ssl, const std::string& host);
  static void keep_record_buffers(SSL* ssl);

  std::shared_ptr<boost::asio::ssl::context> context_;
};

// The connector, or why the certificate or the context is unusable.
Result<TlsConnector, std::string> make_tls_connector(std::string_view trust_anchor_pem);

// One trust anchor made into a client context once, for every connection
// made with it: a supervisor keeps one across its sessions, and the REST
// client and the event socket share its context. Cheap to copy.
class LeagueTrust {
 public:
  explicit LeagueTrust(std::string_view trust_anchor_pem = LEAGUE_ROOT_PEM)
      : connector_(make_tls_connector(trust_anchor_pem)) {}

  // For the HTTP clients: an unusable anchor is LcuError::Http.
  LcuResult<TlsConnector> for_http() const;
  // For the event WebSocket: an unusable anchor is LcuError::Tls.
  LcuResult<TlsConnector> for_events() const;

 private:
  Result<TlsConnector, std::string> connector_;
};

// A context of its own for one HTTP client: failures are LcuError::Http.
LcuResult<TlsConnector> add_league_root(std::string_view trust_anchor_pem = LEAGUE_ROOT_PEM);

// A context of its own for one event socket: failures are LcuError::Tls.
LcuResult<TlsConnector> league_tls_connector(std::string_view trust_anchor_pem = LEAGUE_ROOT_PEM);

}  // namespace tarn::lcu
