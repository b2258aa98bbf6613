// Pairing messages through the shared field tables and the document reader,
// which keeps repeated keys so that a second "name" can be refused.
#include "server/pairing/pair_messages.hpp"

#include "common/json_document.hpp"
#include "common/json_record_write.hpp"

namespace tarn::server {

std::string write_desktop_hello(const DesktopHello& hello) { return json::to_text(hello); }

std::string write_pair_ack(const PairAck& ack) { return json::to_text(ack); }

Result<DeviceHello, json::ReadError> read_device_hello(crypto::ByteView payload) {
  const std::string_view text(reinterpret_cast<const char*>(payload.data()), payload.size());
  auto document = json::parse_document(text);
  if (!document) return json::ReadError{document.error().reason};
  const json::DocValue root = document->root();
  if (!root.is_object()) return json::invalid_type(root, json::DocRecord<DeviceHello>::description);
  return json::DocReader<DeviceHello>::read_entries(root.children());
}

}  // namespace tarn::server
