// What TlsConnector::prepare sets on a stream before its handshake.
#include "lcu/tls.hpp"

#include <optional>
#include <string>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <gtest/gtest.h>
#include <openssl/ssl.h>

#include "support/test_certs.hpp"

namespace tarn::lcu {
namespace {

namespace asio = boost::asio;

// Holds a client stream that has been prepared but never connected, so a test can read its
// settings without a handshake. If the connector cannot be made, stream stays empty and prepared
// stays false.
struct PreparedStream {
  explicit PreparedStream(const std::string& host) : connector(make_tls_connector(authority.root_pem())) {
    if (!connector) return;
    stream.emplace(io, connector->context());
    prepared = connector->prepare(*stream, host).has_value();
  }

  // Valid only when the connector was made, since stream is dereferenced unchecked; the test
  // asserts that first.
  SSL* ssl() { return stream->native_handle(); }

  // The authority must precede the connector, which is built from its certificate, and io must
  // precede the stream, which has to be destroyed before it.
  testing::TestAuthority authority;
  asio::io_context io;
  Result<TlsConnector, std::string> connector;
  std::optional<asio::ssl::stream<asio::ip::tcp::socket>> stream;
  bool prepared = false;
};

struct ServerNameCase {
  std::string host;
  const char* sent_name;  // null: none sent
};

class TlsPrepareTest : public ::testing::TestWithParam<ServerNameCase> {};

TEST_P(TlsPrepareTest, VerifiesThePeerNamesDnsHostsAndKeepsRecordBuffers) {
  PreparedStream prepared(GetParam().host);
  ASSERT_TRUE(prepared.connector.has_value());
  ASSERT_TRUE(prepared.prepared);

  // The mask ignores any other verify flags that may be set as well.
  EXPECT_EQ(SSL_get_verify_mode(prepared.ssl()) & SSL_VERIFY_PEER, SSL_VERIFY_PEER);
  const char* sent = SSL_get_servername(prepared.ssl(), TLSEXT_NAMETYPE_host_name);
  if (GetParam().sent_name == nullptr) {
    EXPECT_EQ(sent, nullptr);
  } else {
    ASSERT_NE(sent, nullptr);
    EXPECT_STREQ(sent, GetParam().sent_name);
  }
  // A long-lived event socket must not allocate a record buffer per record.
  EXPECT_EQ(SSL_get_mode(prepared.ssl()) & SSL_MODE_RELEASE_BUFFERS, 0);
}

// The server name extension carries DNS names, not address literals, so both IP hosts expect none.
INSTANTIATE_TEST_SUITE_P(Hosts, TlsPrepareTest,
                         ::testing::Values(ServerNameCase{"127.0.0.1", nullptr}, ServerNameCase{"::1", nullptr},
                                           ServerNameCase{"localhost", "localhost"}));

}  // namespace
}  // namespace tarn::lcu
