// Reading a device's command value into a Command, and the readers of the
// single values that command fields hold.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/json_document.hpp"
#include "common/read_error.hpp"
#include "core/commands/command.hpp"

namespace tarn::core {

// Reads the "cmd" value of a device's command message: an object whose "cmd"
// entry names the variant (by wire name or index) beside the variant's fields,
// or an array of the variant's name and its fields in declared order. All or
// nothing: a complete Command, or the one error text of the first problem met.
Result<Command, json::ReadError> deserialize_command(json::DocValue value);

// Single values. Integers are taken only as integers in the type's range, and
// no reader converts between kinds (5.0 is no integer, "5" no number, null no
// default).
Result<std::uint8_t, json::ReadError> content_to_u8(json::DocValue value);
Result<std::int32_t, json::ReadError> content_to_i32(json::DocValue value);
Result<std::uint32_t, json::ReadError> content_to_u32(json::DocValue value);
Result<std::uint64_t, json::ReadError> content_to_u64(json::DocValue value);
Result<std::int64_t, json::ReadError> content_to_i64(json::DocValue value);
Result<bool, json::ReadError> content_to_bool(json::DocValue value);
Result<std::string, json::ReadError> content_to_string(json::DocValue value);
Result<std::vector<std::uint32_t>, json::ReadError> content_to_id_list(json::DocValue value);
// Enumerations: "top", or {"top":null} / {"top":{}}.
Result<Position, json::ReadError> deserialize_position(json::DocValue value);
Result<SwapKind, json::ReadError> deserialize_swap_kind(json::DocValue value);
Result<SwapAction, json::ReadError> deserialize_swap_action(json::DocValue value);
// An object with the six keys "id", "name", "primary_style", "sub_style",
// "perks", "editable", or an array of those six values in this order.
Result<RunePage, json::ReadError> deserialize_rune_page(json::DocValue value);

}  // namespace tarn::core
