// A slice's JSON: its name, then its value in the State's own form.
#include "server/protocol/state_slice.hpp"

#include "core/view/state_json.hpp"

namespace tarn::server {
namespace {

// Writes a slice's JSON from either of two sources: a StateSlice holding a copy, or a State and a
// part index. Both end in write_named, which is what keeps their texts identical. A copy finds its
// type through std::visit, an index through a table of functions built at compile time.
void write_named(json::Writer& out, std::string_view name, const auto& value) {
  out.begin_object();
  out.key("slice").string(name);
  out.key("value");
  core::write_json(out, value);
  out.end_object();
}

using PartWriter = void (*)(json::Writer&, const core::State&);

template <std::size_t... I>
constexpr std::array<PartWriter, kSliceCount> part_writers(std::index_sequence<I...>) {
  return {[](json::Writer& out, const core::State& state) {
    write_named(out, kSliceNames[I], state.*std::get<I>(kStateParts).member);
  }...};
}

constexpr std::array<PartWriter, kSliceCount> kPartWriters = part_writers(std::make_index_sequence<kSliceCount>{});

}  // namespace

void write_state_part(json::Writer& out, const core::State& state, std::size_t index) {
  // at() throws std::out_of_range for an index of kSliceCount or more, before anything is written.
  kPartWriters.at(index)(out, state);
}

}  // namespace tarn::server

namespace tarn::json {

void ValueWriter<server::StateSlice>::write(Writer& out, const server::StateSlice& slice) {
  std::visit([&](const auto& value) { server::write_named(out, slice.name(), value); }, slice.value);
}

}  // namespace tarn::json
