// A server message is its type's fields from the field table, behind the
// "type" tag in one object.
#include "server/protocol/server_msg.hpp"

namespace tarn::json {

void ValueWriter<core::CommandResult>::write(Writer& out, const core::CommandResult& result) {
  out.begin_object();
  if (result) {
    out.key("Ok").null();
  } else {
    out.key("Err");
    json::write(out, result.error());
  }
  out.end_object();
}

}  // namespace tarn::json

namespace tarn::server {
namespace {

// Room for a typical heartbeat, hello or result without growing.
constexpr std::size_t kInitialCapacity = 128;

template <class Msg>
void write_tagged(json::Writer& out, const Msg& msg) {
  out.begin_object();
  out.key("type").string(Msg::kType);
  std::apply([&](const auto&... field) { ((out.key(field.key), json::write(out, msg.*field.member)), ...); },
             json::Record<Msg>::fields);
  out.end_object();
}

}  // namespace

ResultMsg unsupported_result(std::uint64_t id) {
  return ResultMsg{id, core::new_command_error(core::ErrorKind::Unsupported, kUnsupportedText)};
}

std::string serialize_server_msg(const ServerMsg& msg) {
  std::string text;
  text.reserve(kInitialCapacity);
  json::Writer out(text);
  std::visit([&](const auto& each) { write_tagged(out, each); }, msg);
  return text;
}

std::string serialize_state_msg(const core::State& state, std::size_t index) {
  std::string text;
  text.reserve(kInitialCapacity);
  json::Writer out(text);
  out.begin_object();
  out.key("type").string(StateMsg::kType);
  out.key(std::get<0>(json::Record<StateMsg>::fields).key);
  write_state_part(out, state, index);
  out.end_object();
  return text;
}

}  // namespace tarn::server
