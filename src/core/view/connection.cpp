// The JSON form of the connection, tagged by its "status".
#include "core/view/connection.hpp"

namespace tarn::json {

void ValueWriter<core::Connection>::write(Writer& out, const core::Connection& connection) {
  out.begin_object();
  if (!connection.client) {
    out.key("status").string("disconnected");
    out.end_object();
    return;
  }
  const core::ConnectedClient& client = *connection.client;
  out.key("status").string("connected");
  out.key("locale");
  json::write(out, client.locale);
  out.key("region");
  json::write(out, client.region);
  out.key("game_version");
  json::write(out, client.game_version);
  out.end_object();
}

}  // namespace tarn::json
