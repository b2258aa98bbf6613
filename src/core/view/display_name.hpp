// The one rule by which lobby members, invitations, champion-select players
// and chat senders are named.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tarn::core {

// Names found by looking summoners up, by summoner id.
using NameCache = std::unordered_map<std::uint64_t, std::string>;

// "{game_name}#{tag_line}" when both are given, the game name alone without a
// tag line, and the fallback (possibly empty) without a game name.
std::string compose_display_name(std::string_view game_name, std::string_view tag_line, std::string_view fallback);

// The composed name when it is not empty, else the cached name of the
// summoner, else none.
std::optional<std::string> display_name(std::string_view game_name, std::string_view tag_line,
                                        std::string_view fallback, std::uint64_t summoner_id,
                                        const NameCache& names);

}  // namespace tarn::core
