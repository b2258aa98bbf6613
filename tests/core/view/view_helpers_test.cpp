// The texts the view reads from the League client (lane positions, swap
// states) and the naming rule for summoners.
#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "common/json_record_write.hpp"
#include "core/view/champ_select.hpp"
#include "core/view/display_name.hpp"
#include "core/view/position.hpp"

namespace tarn::core {
namespace {

using namespace std::string_view_literals;

// Runs each helper over a table of inputs and compares the outcome with an expected text. Enum
// results pass through json::enum_name first, so the tables also pin the name given for each
// enumerator they reach. The two client readers treat case differently: positions match in either
// ASCII case, swap states only in upper case. The name tests then follow one order of preference:
// game name with tag, the fallback, and last the cache by summoner id.
TEST(PositionFromClient, ReadsClientTextsAfterAsciiUpperCasing) {
  struct Case {
    std::string_view text;
    std::string_view position;
  };
  // The sv suffix on the last row keeps the zero byte, so that text is 4 bytes long. As a plain
  // literal it would end at the zero and become "tOp", which upper-cases to TOP and would match.
  const Case cases[] = {
      {"TOP", "top"},           {"top", "top"},          {"Jungle", "jungle"},       {"MID", "middle"},
      {"Mid", "middle"},        {"middle", "middle"},    {"BOT", "bottom"},          {"bottom", "bottom"},
      {"UTILITY", "utility"},   {"Utility", "utility"},  {"SUPPORT", "utility"},     {"support", "utility"},
      {"FILL", "fill"},         {"fill", "fill"},        {"", "unselected"},         {"NONE", "unselected"},
      {"UNSELECTED", "unselected"},
      {"TOP ", "unselected"},    // a trailing blank is part of the text
      {" top", "unselected"},
      {"T\xC3\x96P", "unselected"},  // non-ASCII letters are not upper-cased
      {"tOp\0"sv, "unselected"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(json::enum_name(position_from_client(c.text)), c.position) << '"' << c.text << '"';
  }
}

TEST(SwapStateFromClient, ComparesTheWholeTextExactly) {
  struct Case {
    std::string_view text;
    std::string_view state;
  };
  // Eight exact upper-case texts have a state of their own; a different case, a trailing blank or
  // the spelling with one L all give unknown.
  const Case cases[] = {
      {"AVAILABLE", "available"}, {"BUSY", "busy"},         {"INVALID", "invalid"},
      {"RECEIVED", "received"},   {"SENT", "sent"},         {"ACCEPTED", "accepted"},
      {"DECLINED", "declined"},   {"CANCELLED", "cancelled"},
      {"available", "unknown"},   {"Sent", "unknown"},      {"", "unknown"},
      {"CANCELED", "unknown"},    {"SENT ", "unknown"},     {"UNKNOWN", "unknown"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(json::enum_name(swap_state_from_client(c.text)), c.state) << '"' << c.text << '"';
  }
}

TEST(ComposeDisplayName, JoinsGameNameAndTagOrFallsBack) {
  struct Case {
    std::string_view game_name, tag_line, fallback, expected;
  };
  // The game name decides. With it, the fallback is ignored even when the tag is empty, and the #
  // appears only when a tag follows: "Ann" with "" gives "Ann", not "Ann#".
  const Case cases[] = {
      {"Ann", "EUW", "", "Ann#EUW"},
      {"Ann", "EUW", "Old Name", "Ann#EUW"},
      {"Ann", "", "Old Name", "Ann"},
      {"", "EUW", "Old Name", "Old Name"},  // no game name: the tag is not used
      {"", "", "Old Name", "Old Name"},
      {"", "EUW", "", ""},
      {"", "", "", ""},
      {"Ünïcödé", "ÄÖ1", "x", "Ünïcödé#ÄÖ1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(compose_display_name(c.game_name, c.tag_line, c.fallback), c.expected)
        << '"' << c.game_name << "\" \"" << c.tag_line << "\" \"" << c.fallback << '"';
  }
}

TEST(DisplayName, UsesTheNameCacheOnlyWhenNothingComposes) {
  // Id 7 maps to an empty text and id 43 is absent, so the cases can tell an entry that is found
  // but empty from a miss.
  const NameCache names{{0, "Zero"}, {42, "Cached"}, {7, ""}};
  struct Case {
    std::string_view game_name, tag_line, fallback;
    std::uint64_t summoner_id;
    // nullopt means that no source gave a name, which differs from an empty name.
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"Ann", "EUW", "", 42, "Ann#EUW"},         // composed wins over the cache
      {"", "", "Old Name", 42, "Old Name"},
      {"", "EUW", "", 42, "Cached"},
      {"", "", "", 0, "Zero"},                   // id 0 is looked up like any other
      {"", "", "", 7, ""},                       // a cached empty text is still a name
      {"", "", "", 43, std::nullopt},
      {"", "", "", 18446744073709551615u, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(display_name(c.game_name, c.tag_line, c.fallback, c.summoner_id, names), c.expected)
        << c.summoner_id << " \"" << c.fallback << '"';
  }
}

}  // namespace
}  // namespace tarn::core
