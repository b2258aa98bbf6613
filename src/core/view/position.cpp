// Reading the League client's lane texts.
#include "core/view/position.hpp"

#include <string>

namespace tarn::core {
namespace {

struct ClientPosition {
  std::string_view text;  // upper case
  Position position;
};

constexpr std::array<ClientPosition, 9> kClientPositions{{
    {"TOP", Position::Top},
    {"JUNGLE", Position::Jungle},
    {"MID", Position::Middle},
    {"MIDDLE", Position::Middle},
    {"BOT", Position::Bottom},
    {"BOTTOM", Position::Bottom},
    {"UTILITY", Position::Utility},
    {"SUPPORT", Position::Utility},
    {"FILL", Position::Fill},
}};

}  // namespace

Position position_from_client(std::string_view text) {
  // Only ASCII letters change case; other bytes, UTF-8 included, stay as
  // they are and so never match.
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  for (const ClientPosition& entry : kClientPositions) {
    if (entry.text == upper) return entry.position;
  }
  return Position::Unselected;
}

}  // namespace tarn::core
