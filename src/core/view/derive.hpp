// The view of the League client, derived afresh from the client data store and
// the core's side data on every rebuild. Pure: no request, no state kept
// between calls, no log line but the store's own for a value of the wrong
// shape.
#pragma once

#include <optional>
#include <string>

#include "core/raw/raw_champ_select.hpp"
#include "core/raw/raw_store.hpp"
#include "core/view/side_data.hpp"
#include "core/view/state.hpp"

namespace tarn::core {

// The complete State. Without a connected client it is the empty State and
// the store is not read.
State derive_state(const RawStore& raw, const SideData& side);

// The same, with the champion-select session that the caller has just read
// from `raw`, so that it is not read a second time.
State derive_state(const RawStore& raw, const SideData& side, const std::optional<RawChampSelect>& session);

// The chat room of the current lobby: its "multiUserChatId" when the store
// holds a lobby with a non-empty one.
std::optional<std::string> lobby_chat_room_id(const RawStore& raw);

}  // namespace tarn::core
