// Image reference paths: the parse table, the accepted spellings, and the
// round trip of every kind.
#include "assets/asset_ref.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace tarn::assets {
namespace {

using Ref = AssetRef;

// Slashes at either end are ignored, however many, but an empty segment inside is refused:
// "///champion/266/icon//" reads like the plain path while "perk//8005" does not. Words are
// matched with their case.
TEST(ParseAssetRef, ReadsEveryKindAndRefusesWhatIsNotAPath) {
  struct Case {
    const char* text;
    std::optional<AssetRef> expected;
  };
  // The rows at the limits pin the number types. Spell ids are unsigned 32-bit: 4294967295 reads
  // and 4294967296 does not. Chroma ids are signed, from -2147483648 up, and 2147483648 is
  // refused. One leading sign and leading zeros are accepted, so "0029" is 29. The lowest value is
  // spelled `-2147483647 - 1` because 2147483648 by itself does not fit a 32-bit int.
  const std::vector<Case> cases = {
      {"champion/266/icon", Ref{Ref::ChampionIcon{266}}},
      {"/champion/266/icon/", Ref{Ref::ChampionIcon{266}}},
      {"///champion/266/icon//", Ref{Ref::ChampionIcon{266}}},
      {"champion/-1/icon", Ref{Ref::ChampionIcon{-1}}},
      {"champion/266", std::nullopt},
      {"champion/266/splash", std::nullopt},
      {"champion/266/icon/x", std::nullopt},
      {"perk/8005", Ref{Ref::Perk{8005}}},
      {"perk/-5", std::nullopt},
      {"perk//8005", std::nullopt},
      {"perk", std::nullopt},
      {"spell/4294967295", Ref{Ref::Spell{4294967295u}}},
      {"spell/4294967296", std::nullopt},
      {"spell/0", Ref{Ref::Spell{0}}},
      {"chroma/-5", Ref{Ref::Chroma{-5}}},
      {"chroma/2147483648", std::nullopt},
      {"chroma/-2147483648", Ref{Ref::Chroma{-2147483647 - 1}}},
      {"chroma/-2147483649", std::nullopt},
      {"profile-icon/29", Ref{Ref::ProfileIcon{29}}},
      {"profile-icon/+29", Ref{Ref::ProfileIcon{29}}},
      {"profile-icon/0029", Ref{Ref::ProfileIcon{29}}},
      {"spell/+4", Ref{Ref::Spell{4}}},
      {"profile-icon/+-29", std::nullopt},
      {"profile-icon/-+29", std::nullopt},
      {"profile-icon/++29", std::nullopt},
      {"profile-icon/+", std::nullopt},
      {"chroma/-", std::nullopt},
      {"chroma/-0", Ref{Ref::Chroma{0}}},
      {"spell/ 4", std::nullopt},
      {"spell/4 ", std::nullopt},
      {"spell/4x", std::nullopt},
      {"spell/0x10", std::nullopt},
      {"skin/266001/tile", Ref{Ref::Skin{266001, SkinImage::Tile}}},
      {"skin/266001/splash", Ref{Ref::Skin{266001, SkinImage::Splash}}},
      {"skin/266001/loading", Ref{Ref::Skin{266001, SkinImage::Loading}}},
      {"skin/266001/Tile", std::nullopt},
      {"skin/266001", std::nullopt},
      {"skin//tile", std::nullopt},
      {"Perk/8005", std::nullopt},
      {"PROFILE-ICON/1", std::nullopt},
      {"icon/1", std::nullopt},
      {"", std::nullopt},
      {"/", std::nullopt},
      {"//", std::nullopt},
      {"a/b/c/d", std::nullopt},
  };
  // The text is added to the message to tell which row failed.
  for (const Case& c : cases) EXPECT_EQ(parse_asset_ref(c.text), c.expected) << c.text;
}

// Several spellings read as one reference, but a reference has one written form:
// "profile-icon/+29" and "profile-icon/0029" both read as 29, which is written "profile-icon/29".
TEST(FormatAssetRef, WritesPlainDecimalPathsThatReadBack) {
  struct Case {
    AssetRef ref;
    const char* text;
  };
  const std::vector<Case> cases = {
      {Ref{Ref::ChampionIcon{266}}, "champion/266/icon"},
      {Ref{Ref::ChampionIcon{-1}}, "champion/-1/icon"},
      {Ref{Ref::Skin{266001, SkinImage::Splash}}, "skin/266001/splash"},
      {Ref{Ref::Skin{266001, SkinImage::Loading}}, "skin/266001/loading"},
      {Ref{Ref::Skin{266001, SkinImage::Tile}}, "skin/266001/tile"},
      {Ref{Ref::Chroma{-2147483647 - 1}}, "chroma/-2147483648"},
      {Ref{Ref::Spell{4294967295u}}, "spell/4294967295"},
      {Ref{Ref::Perk{0}}, "perk/0"},
      {Ref{Ref::ProfileIcon{29}}, "profile-icon/29"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(format_asset_ref(c.ref), c.text);
    // The round trip starts from the reference, not the text, because a looser spelling such as
    // "/champion/266/icon/" would not come back as it was.
    EXPECT_EQ(parse_asset_ref(format_asset_ref(c.ref)), c.ref) << c.text;
  }
}

}  // namespace
}  // namespace tarn::assets
