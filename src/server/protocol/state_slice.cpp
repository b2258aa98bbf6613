// A slice's JSON: its name, then its value in the State's own form.
#include "server/protocol/state_slice.hpp"

#include "core/view/state_json.hpp"

namespace tarn::json {

void ValueWriter<server::StateSlice>::write(Writer& out, const server::StateSlice& slice) {
  out.begin_object();
  out.key("slice").string(slice.name());
  out.key("value");
  std::visit([&](const auto& value) { core::write_json(out, value); }, slice.value);
  out.end_object();
}

}  // namespace tarn::json
