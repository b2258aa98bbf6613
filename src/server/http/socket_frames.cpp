/*
 * Converts between Beast's WebSocket types and those of the session queues, and tells ordinary
 * connection endings from other errors.
 */
#include "server/http/socket_frames.hpp"

#include <boost/asio/error.hpp>
#include <boost/beast/websocket/error.hpp>

namespace tarn::server {
namespace {

// What a close frame has room for beside its two-byte code.
constexpr std::size_t kMaxReasonBytes = 123;

std::string_view fitted_reason(std::string_view reason) {
  if (reason.size() <= kMaxReasonBytes) return reason;
  // reason[end] is the first byte cut off. If it continues a UTF-8 character, the cut moves back
  // to that character's start: one filling bytes 122 to 124 moves `end` from 123 to 122.
  std::size_t end = kMaxReasonBytes;
  while (end > 0 && (static_cast<unsigned char>(reason[end]) & 0xC0) == 0x80) --end;
  return reason.substr(0, end);
}

}  // namespace

bool is_quiet_end(const boost::system::error_code& error) {
  return error == boost::beast::websocket::error::closed || error == boost::asio::error::eof ||
         error == boost::asio::error::operation_aborted;
}

boost::beast::websocket::close_reason close_reason_of(CloseCode code, std::string_view reason) {
  namespace websocket = boost::beast::websocket;
  // The cast carries application codes such as 4001 through unchanged.
  return websocket::close_reason(static_cast<websocket::close_code>(close_code_number(code)), fitted_reason(reason));
}

crypto::Bytes bytes_of(const boost::beast::flat_buffer& buffer) {
  const auto data = buffer.cdata();
  // The bytes are copied, so the result does not depend on the buffer afterwards.
  const auto* begin = static_cast<const std::uint8_t*>(data.data());
  return crypto::Bytes(begin, begin + data.size());
}

}  // namespace tarn::server
