// Choosing a summoner's display name.
#include "core/view/display_name.hpp"

namespace tarn::core {

// Builds a name from the parts a record carries and, when they give nothing, looks one up by
// summoner id. A tag line without a game name is ignored.
std::string compose_display_name(std::string_view game_name, std::string_view tag_line, std::string_view fallback) {
  if (game_name.empty()) return std::string(fallback);
  std::string name(game_name);
  if (!tag_line.empty()) {
    name += '#';
    name += tag_line;
  }
  return name;
}

std::optional<std::string> display_name(std::string_view game_name, std::string_view tag_line,
                                        std::string_view fallback, std::uint64_t summoner_id,
                                        const NameCache& names) {
  std::string composed = compose_display_name(game_name, tag_line, fallback);
  if (!composed.empty()) return composed;
  const auto cached = names.find(summoner_id);
  // Returned as stored, so an empty cached name gives an empty string, not none.
  if (cached != names.end()) return cached->second;
  return std::nullopt;
}

}  // namespace tarn::core
