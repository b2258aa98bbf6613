// Certificates made at test time: a root certificate authority and server
// certificates under it, named the ways the host checks must tell apart.
#pragma once

#include <string>
#include <vector>

namespace tarn::testing {

// A certificate and its private key, both PEM.
struct PemIdentity {
  std::string certificate_pem;
  std::string private_key_pem;
};

// What a server certificate names.
struct CertificateNames {
  std::string common_name = "127.0.0.1";
  std::vector<std::string> ip_addresses{};  // alternative names of type IP
  std::vector<std::string> dns_names{};     // alternative names of type DNS
};

// The server certificates the fake League client can present.
enum class ServerCertificate {
  CommonNameOnly,    // CN 127.0.0.1 without alternative names, as the League client's own
  IpAlternativeName, // CN 127.0.0.1 and the IP alternative name 127.0.0.1
  OtherIpAlternativeName,  // CN 127.0.0.1 but the IP alternative name 127.0.0.2: refused
  ForeignRoot,       // CN 127.0.0.1 under a root that clients do not trust
  DnsLocalhost,      // CN and the DNS alternative name localhost
};

CertificateNames names_of(ServerCertificate certificate);

// A root certificate authority (EC P-256, SHA-256), fresh on construction.
class TestAuthority {
 public:
  explicit TestAuthority(std::string name = "Tarn Test Root");

  const std::string& root_pem() const { return root_.certificate_pem; }

  // A server certificate signed by this root, valid from an hour ago for a day.
  PemIdentity issue(const CertificateNames& names) const;

 private:
  PemIdentity root_;
};

}  // namespace tarn::testing
