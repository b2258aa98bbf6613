// Making test certificates with OpenSSL 3: EC P-256 keys, SHA-256 signatures,
// PEM out. Failures throw: they are faults of the test setup.
#include "support/test_certs.hpp"

#include <memory>
#include <stdexcept>

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace tarn::testing {
namespace {

// These deleters free the OpenSSL objects also when check() throws halfway through making a
// certificate.
struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertificateFree {
  void operator()(X509* certificate) const { X509_free(certificate); }
};
struct BioFree {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Certificate = std::unique_ptr<X509, CertificateFree>;
using Bio = std::unique_ptr<BIO, BioFree>;

// OpenSSL reports failure by return value, so callers turn each result into a bool: non-null for
// pointers, 1 or a positive size for the rest.
void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test certificate: ") + what);
}

Key make_key() {
  Key key(EVP_EC_gen("P-256"));
  check(key != nullptr, "EC key generation");
  return key;
}

// Builds the extension from OpenSSL's configuration text, such as "critical,CA:TRUE". The context
// names issuer and subject for values computed from them; for a root, both are the same
// certificate.
void add_extension(X509* certificate, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
  check(extension != nullptr, "extension");
  // X509_add_ext stores a copy, so the extension made here is freed whether or not adding
  // succeeded, and before check() can throw.
  const bool added = X509_add_ext(certificate, extension, -1) == 1;
  X509_EXTENSION_free(extension);
  check(added, "adding an extension");
}

// A certificate for `key` with the subject's common name, not yet signed.
Certificate make_certificate(EVP_PKEY* key, const std::string& common_name) {
  Certificate certificate(X509_new());
  check(certificate != nullptr, "X509_new");
  // Extensions are allowed only in version 3 certificates.
  check(X509_set_version(certificate.get(), X509_VERSION_3) == 1, "version");
  unsigned char serial[16];
  check(RAND_bytes(serial, sizeof serial) == 1, "serial");
  // DER integers are signed, so a set top bit would cost an extra zero byte. Clearing it, as from
  // 0xFF to 0x7F, keeps the serial within 16 bytes.
  serial[0] &= 0x7F;
  BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
  // Writes into the certificate's own serial field, so there is no result to free.
  check(number != nullptr && BN_to_ASN1_INTEGER(number, X509_get_serialNumber(certificate.get())) != nullptr, "serial");
  BN_free(number);
  // Both offsets are seconds from now: an hour back, which allows for clocks that differ a little,
  // and 86400 ahead.
  check(X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -3600) != nullptr, "not before");
  check(X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 24 * 3600) != nullptr, "not after");
  check(X509_set_pubkey(certificate.get(), key) == 1, "public key");
  // The name still belongs to the certificate, so adding the entry changes the certificate
  // directly and the pointer must not be freed.
  X509_NAME* subject = X509_get_subject_name(certificate.get());
  check(X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_UTF8,
                                   reinterpret_cast<const unsigned char*>(common_name.c_str()), -1, -1, 0) == 1,
        "common name");
  return certificate;
}

std::string certificate_pem(X509* certificate) {
  Bio bio(BIO_new(BIO_s_mem()));
  check(bio && PEM_write_bio_X509(bio.get(), certificate) == 1, "writing a certificate");
  char* data = nullptr;
  const long length = BIO_get_mem_data(bio.get(), &data);
  // The data belongs to the bio and has no terminating zero, so it is copied by length before the
  // bio is freed.
  return std::string(data, static_cast<std::size_t>(length));
}

std::string key_pem(EVP_PKEY* key) {
  Bio bio(BIO_new(BIO_s_mem()));
  // No cipher and no passphrase: the key is written unencrypted, and read_key() can load it
  // without a prompt.
  check(bio && PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1, "writing a key");
  char* data = nullptr;
  const long length = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<std::size_t>(length));
}

Certificate read_certificate(const std::string& pem) {
  // The bio reads the string's memory without copying it, so `pem` has to outlive the bio.
  Bio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  Certificate certificate(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
  check(certificate != nullptr, "reading a certificate");
  return certificate;
}

Key read_key(const std::string& pem) {
  Bio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  Key key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
  check(key != nullptr, "reading a key");
  return key;
}

std::string alternative_names(const CertificateNames& names) {
  std::string text;
  const auto append = [&](const char* kind, const std::string& name) {
    if (!text.empty()) text += ",";
    text += std::string(kind) + ":" + name;
  };
  for (const auto& address : names.ip_addresses) append("IP", address);
  for (const auto& name : names.dns_names) append("DNS", name);
  return text;
}

}  // namespace

CertificateNames names_of(ServerCertificate certificate) {
  switch (certificate) {
    case ServerCertificate::CommonNameOnly: return {};
    case ServerCertificate::IpAlternativeName: return {.ip_addresses = {"127.0.0.1"}};
    case ServerCertificate::OtherIpAlternativeName: return {.ip_addresses = {"127.0.0.2"}};
    case ServerCertificate::ForeignRoot: return {};
    case ServerCertificate::DnsLocalhost: return {.common_name = "localhost", .dns_names = {"localhost"}};
  }
  return {};
}

// The root names itself as issuer and signs with its own key. Signing comes last because the
// signature covers the names and extensions; a later change would invalidate it.
TestAuthority::TestAuthority(std::string name) {
  Key key = make_key();
  Certificate root = make_certificate(key.get(), name);
  check(X509_set_issuer_name(root.get(), X509_get_subject_name(root.get())) == 1, "issuer");
  add_extension(root.get(), root.get(), NID_basic_constraints, "critical,CA:TRUE");
  add_extension(root.get(), root.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
  // "hash" derives the identifier from the public key, which make_certificate() has already set.
  add_extension(root.get(), root.get(), NID_subject_key_identifier, "hash");
  // X509_sign returns the signature's size, not 1, hence the test for more than 0.
  check(X509_sign(root.get(), key.get(), EVP_sha256()) > 0, "signing the root");
  root_ = {certificate_pem(root.get()), key_pem(key.get())};
}

// Reads the root back from its PEM on each call and makes a new key, so two certificates with the
// same names still differ in key and serial.
PemIdentity TestAuthority::issue(const CertificateNames& names) const {
  Certificate issuer = read_certificate(root_.certificate_pem);
  Key issuer_key = read_key(root_.private_key_pem);
  Key key = make_key();
  Certificate certificate = make_certificate(key.get(), names.common_name);
  // The issuer must equal the root's subject, or clients cannot build the chain to the root.
  check(X509_set_issuer_name(certificate.get(), X509_get_subject_name(issuer.get())) == 1, "issuer");
  add_extension(certificate.get(), issuer.get(), NID_basic_constraints, "critical,CA:FALSE");
  add_extension(certificate.get(), issuer.get(), NID_key_usage, "critical,digitalSignature");
  add_extension(certificate.get(), issuer.get(), NID_ext_key_usage, "serverAuth");
  const std::string alternatives = alternative_names(names);
  if (!alternatives.empty()) add_extension(certificate.get(), issuer.get(), NID_subject_alt_name, alternatives);
  check(X509_sign(certificate.get(), issuer_key.get(), EVP_sha256()) > 0, "signing a certificate");
  return {certificate_pem(certificate.get()), key_pem(key.get())};
}

}  // namespace tarn::testing
