// Publication: the view derived afresh after every change, and handed to
// its followers only when it differs from the one they have.
#include "core/engine/core.hpp"
#include "core/view/derive.hpp"

namespace tarn::core {

namespace {

bool publish_with_lookups(Core& core, State state) {
  // Lookups start before the State is out; their names come back as turns
  // of their own.
  start_name_lookups(core, state);
  return publish_if_changed(core.state_tx, std::move(state));
}

}  // namespace

bool rebuild_and_publish(Core& core) { return publish_with_lookups(core, derive_state(core.raw, core.side)); }

bool rebuild_and_publish(Core& core, const std::optional<RawChampSelect>& session) {
  return publish_with_lookups(core, derive_state(core.raw, core.side, session));
}

bool publish_if_changed(WatchSender<State>& state_tx, State next) { return state_tx.send_if_changed(std::move(next)); }

}  // namespace tarn::core
