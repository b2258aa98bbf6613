// The League client's game data on the fake League client: the four lists,
// per-champion documents and image bytes under "/lol-game-data/assets/",
// served through FakeLcu's scripted answers, with counts of what was asked.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "support/fake_lcu.hpp"
#include "support/game_data_fixture.hpp"

namespace tarn::testing {

// Small, real-shaped image files: a PNG, a JPEG and a WEBP of one pixel.
std::string tiny_png();
std::string tiny_jpeg();
std::string tiny_webp();

// A small game: 3 champions, 4 spells, 12 perks, 2 styles.
inline constexpr GameDataSizes kSmallGame{3, 4, 12, 2};

// Standing answers for the four game-data lists.
void serve_game_data(FakeLcu& lcu, GameDataSizes sizes = kSmallGame);

// "champions/{id}.json" with `skins` skins; every skin but the first has two
// chromas, whose ids lie in the champion's thousand as the client's do
// (id * 1000 + 500 + 2 * skin + 0 or 1).
void serve_champion(FakeLcu& lcu, int id, std::size_t skins);

// A standing 200 answer with the bytes.
void serve_image(FakeLcu& lcu, const std::string& path, std::string bytes);

// The requests so far whose target starts with the prefix.
std::size_t requests_under(const FakeLcu& lcu, std::string_view prefix = "/lol-game-data/");

}  // namespace tarn::testing
