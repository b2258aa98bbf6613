// Game-data answers and image bytes for the fake League client.
#include "support/fake_game_data.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "assets/game_data.hpp"

namespace tarn::testing {
namespace {

// Scripts League client game data onto a FakeLcu. Documents built by the fixture functions are
// serialized into 200 answers and registered as standing answers, so the same data comes back on
// each later GET. The image functions just return bytes, which a test hands to serve_image with a
// path of its choice. requests_under reads the fake's request log afterwards to count what was
// fetched.
FakeAnswer json_answer(const nlohmann::json& document) {
  return FakeAnswer{.status = 200, .body = document.dump(), .headers = {{"Content-Type", "application/json"}}};
}

// The iterator-pair constructor keeps zero bytes, where a conversion from a C string would stop at
// the first one.
std::string bytes_of(std::initializer_list<unsigned char> bytes) { return std::string(bytes.begin(), bytes.end()); }

}  // namespace

std::string tiny_png() {
  return bytes_of({0x89, 'P',  'N',  'G',  0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 'I',  'H',  'D',
                   'R',  0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0x1F,
                   0x15, 0xC4, 0x89, 0x00, 0x00, 0x00, 0x0D, 'I',  'D',  'A',  'T',  0x78, 0x9C, 0x63, 0xF8,
                   0xCF, 0xC0, 0xF0, 0x1F, 0x00, 0x05, 0x00, 0x01, 0xFF, 0x89, 0x99, 0x3D, 0x1D, 0x00, 0x00,
                   0x00, 0x00, 'I',  'E',  'N',  'D',  0xAE, 0x42, 0x60, 0x82});
}

std::string tiny_jpeg() {
  // Start of image, a JFIF header, end of image: what a reader sniffs.
  return bytes_of({0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00, 0x01, 0x01, 0x00, 0x00, 0x01,
                   0x00, 0x01, 0x00, 0x00, 0xFF, 0xD9});
}

std::string tiny_webp() {
  return bytes_of({'R', 'I', 'F', 'F', 0x1A, 0x00, 0x00, 0x00, 'W', 'E', 'B', 'P', 'V', 'P', '8', 'L', 0x0D,
                   0x00, 0x00, 0x00, 0x2F, 0x00, 0x00, 0x00, 0x10, 0x07, 0x10, 0x11, 0x11, 0x88, 0x88, 0xFE,
                   0x07, 0x00});
}

// Calling this again with other sizes replaces the four standing answers; answers queued with
// answer_once still go out first.
void serve_game_data(FakeLcu& lcu, GameDataSizes sizes) {
  lcu.answer("GET", std::string(assets::kChampionSummaryPath), json_answer(champion_summary_document(sizes.champions)));
  lcu.answer("GET", std::string(assets::kSummonerSpellsPath), json_answer(summoner_spells_document(sizes.spells)));
  lcu.answer("GET", std::string(assets::kPerksPath), json_answer(perks_document(sizes.perks)));
  lcu.answer("GET", std::string(assets::kPerkStylesPath), json_answer(perk_styles_document(sizes.styles)));
}

void serve_champion(FakeLcu& lcu, int id, std::size_t skins) {
  nlohmann::json document = champion_document(id, skins);
  int skin_index = 0;
  for (auto& skin : document["skins"]) {
    int chroma_index = 0;
    for (auto& chroma : skin["chromas"]) {
      // For champion 1 the skin at index 2 gets 1000 + 500 + 4 + 0 = 1504 and then 1505. The step
      // of two per skin leaves room for two chromas; a third would take the next skin's first id.
      const int chroma_id = id * 1000 + 500 + 2 * skin_index + chroma_index++;
      chroma["id"] = chroma_id;
      chroma["chromaPath"] = "/lol-game-data/assets/v1/champion-chroma-images/" + std::to_string(id) + "/" +
                             std::to_string(chroma_id) + ".png";
    }
    // Skins without chromas advance the index too, so ids follow the position in the list.
    ++skin_index;
  }
  lcu.answer("GET", "/lol-game-data/assets/v1/champions/" + std::to_string(id) + ".json", json_answer(document));
}

// The content type is image/png whatever the bytes are, so a JPEG goes out under that label as
// well.
void serve_image(FakeLcu& lcu, const std::string& path, std::string bytes) {
  lcu.answer("GET", path, FakeAnswer{.status = 200, .body = std::move(bytes), .headers = {{"Content-Type", "image/png"}}});
}

std::size_t requests_under(const FakeLcu& lcu, std::string_view prefix) {
  // The log is a copy, so counting holds no lock; clear_requests restarts the count.
  const auto requests = lcu.requests();
  return static_cast<std::size_t>(std::ranges::count_if(
      requests, [&](const ReceivedRequest& request) { return request.target.starts_with(prefix); }));
}

}  // namespace tarn::testing
