// The League client paths whose latest values the system mirrors.
#pragma once

#include <array>
#include <string_view>

namespace tarn::core {

// The 15 watched paths in their fixed order: the supervisor passes on their
// events, the snapshot fetches them and the store accepts their events.
inline constexpr std::array<std::string_view, 15> TRACKED_PATHS{
    "/lol-lobby/v2/received-invitations",
    "/lol-gameflow/v1/gameflow-phase",
    "/lol-gameflow/v1/session",
    "/lol-game-queues/v1/queues",
    "/lol-lobby/v2/lobby",
    "/lol-matchmaking/v1/search",
    "/lol-matchmaking/v1/ready-check",
    "/lol-champ-select/v1/session",
    "/lol-champ-select/v1/skin-carousel-skins",
    "/lol-champ-select/v1/pickable-champion-ids",
    "/lol-champ-select/v1/bannable-champion-ids",
    "/lol-champ-select/v1/disabled-champion-ids",
    "/lol-perks/v1/pages",
    "/lol-perks/v1/currentpage",
    "/lol-champions/v1/owned-champions-minimal",
};

// Not watched, but written by the core and read back from the store.
inline constexpr std::string_view kAvailableBotsPath = "/lol-lobby/v2/lobby/custom/available-bots";

}  // namespace tarn::core
