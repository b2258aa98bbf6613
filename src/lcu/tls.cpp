// The League client's TLS trust: one anchor, and host names checked the way
// the client's own certificate needs (common name only without alternative names).
#include "lcu/tls.hpp"

#include <exception>

#include <openssl/asn1.h>
#include <openssl/x509v3.h>

#include <boost/asio/buffer.hpp>
#include <boost/asio/ip/address.hpp>

namespace tarn::lcu {
namespace {

// Whether the certificate carries the subject alternative name extension at
// all; one that is present but unreadable counts as present.
bool has_alternative_names(X509* certificate) {
  int critical = -1;
  auto* names = static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(certificate, NID_subject_alt_name, &critical, nullptr));
  GENERAL_NAMES_free(names);
  return names != nullptr || critical != -1;
}

bool common_name_equals(X509* certificate, std::string_view host) {
  X509_NAME* subject = X509_get_subject_name(certificate);
  if (subject == nullptr) return false;
  for (int index = X509_NAME_get_index_by_NID(subject, NID_commonName, -1); index >= 0;
       index = X509_NAME_get_index_by_NID(subject, NID_commonName, index)) {
    ASN1_STRING* data = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, index));
    unsigned char* utf8 = nullptr;
    const int length = ASN1_STRING_to_UTF8(&utf8, data);
    if (length < 0) continue;
    const bool equal = std::string_view(reinterpret_cast<const char*>(utf8), static_cast<std::size_t>(length)) == host;
    OPENSSL_free(utf8);
    if (equal) return true;
  }
  return false;
}

}  // namespace

bool is_ip_literal(std::string_view host) {
  boost::system::error_code error;
  boost::asio::ip::make_address(std::string(host), error);
  return !error;
}

bool certificate_names_host(X509* certificate, std::string_view host) {
  if (certificate == nullptr || host.empty()) return false;
  const std::string host_text(host);
  const bool ip = is_ip_literal(host);
  if (has_alternative_names(certificate)) {
    if (ip) return X509_check_ip_asc(certificate, host_text.c_str(), 0) == 1;
    return X509_check_host(certificate, host_text.data(), host_text.size(),
                           X509_CHECK_FLAG_NEVER_CHECK_SUBJECT | X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS, nullptr) == 1;
  }
  if (ip) return common_name_equals(certificate, host);
  // Without alternative names OpenSSL's DNS check falls back to the common name.
  return X509_check_host(certificate, host_text.data(), host_text.size(), X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS,
                         nullptr) == 1;
}

bool HostVerifier::operator()(bool preverified, boost::asio::ssl::verify_context& context) const {
  if (!preverified) return false;
  X509_STORE_CTX* store = context.native_handle();
  // Issuers were checked by the chain verification; only the server's own
  // certificate names a host.
  if (X509_STORE_CTX_get_error_depth(store) > 0) return true;
  if (certificate_names_host(X509_STORE_CTX_get_current_cert(store), host_)) return true;
  X509_STORE_CTX_set_error(store, is_ip_literal(host_) ? X509_V_ERR_IP_ADDRESS_MISMATCH : X509_V_ERR_HOSTNAME_MISMATCH);
  return false;
}

// Asio has OpenSSL free a connection's record buffers whenever they are
// empty; an event socket would then allocate and free 17 KiB for every
// record it reads, and each such allocation makes malloc sweep its caches.
void TlsConnector::keep_record_buffers(SSL* ssl) { SSL_clear_mode(ssl, SSL_MODE_RELEASE_BUFFERS); }

Result<void, std::string> TlsConnector::set_server_name(SSL* ssl, const std::string& host) {
  if (is_ip_literal(host)) return {};
  if (SSL_set_tlsext_host_name(ssl, host.c_str()) != 1) return std::string("cannot set the TLS server name");
  return {};
}

std::string TlsConnector::describe_handshake_failure(SSL* ssl, std::string fallback) {
  const long verify_result = SSL_get_verify_result(ssl);
  if (verify_result == X509_V_OK) return fallback;
  return std::string("certificate verify failed: ") + X509_verify_cert_error_string(verify_result);
}

Result<TlsConnector, std::string> make_tls_connector(std::string_view trust_anchor_pem) {
  try {
    auto context = std::make_shared<boost::asio::ssl::context>(boost::asio::ssl::context::tls_client);
    boost::system::error_code error;
    // Only this anchor: the platform's default roots are never loaded.
    context->add_certificate_authority(boost::asio::buffer(trust_anchor_pem.data(), trust_anchor_pem.size()), error);
    if (error) return "unusable root certificate: " + error.message();
    context->set_verify_mode(boost::asio::ssl::verify_peer, error);
    if (error) return error.message();
    return TlsConnector(std::move(context));
  } catch (const std::exception& ex) {
    return std::string(ex.what());
  }
}

LcuResult<TlsConnector> LeagueTrust::for_http() const {
  if (!connector_) return LcuError::http(connector_.error());
  return *connector_;
}

LcuResult<TlsConnector> LeagueTrust::for_events() const {
  if (!connector_) return LcuError::tls(connector_.error());
  return *connector_;
}

LcuResult<TlsConnector> add_league_root(std::string_view trust_anchor_pem) {
  return LeagueTrust(trust_anchor_pem).for_http();
}

LcuResult<TlsConnector> league_tls_connector(std::string_view trust_anchor_pem) {
  return LeagueTrust(trust_anchor_pem).for_events();
}

}  // namespace tarn::lcu
