// The text form of image references.
#include "assets/asset_ref.hpp"

#include <charconv>
#include <vector>

#include <fmt/format.h>

namespace tarn::assets {
namespace {

// Depends on the template argument, so the static_assert in format_asset_ref is judged only when a
// kind without its own branch reaches the last else.
template <class>
inline constexpr bool kAlwaysFalse = false;

// The words written here must stay the same as those parse_image_word reads, or a formatted skin
// path no longer parses back.
std::string_view image_word(SkinImage image) {
  switch (image) {
    case SkinImage::Splash: return "splash";
    case SkinImage::Loading: return "loading";
    case SkinImage::Tile: return "tile";
  }
  // Reached only by a value outside the three enumerators; it keeps the function from running off
  // its end without a return.
  return "splash";
}

// Matching is exact and case-sensitive, so "Tile" gives nothing.
std::optional<SkinImage> parse_image_word(std::string_view word) {
  if (word == "splash") return SkinImage::Splash;
  if (word == "loading") return SkinImage::Loading;
  if (word == "tile") return SkinImage::Tile;
  return std::nullopt;
}

// Decimal digits after one optional '+' (or, for a signed id, '-'), leading
// zeros allowed, within the type's range; nothing else.
template <class Int>
std::optional<Int> parse_id(std::string_view text) {
  std::string_view number = text;  // what from_chars reads: a '-' stays, a '+' goes
  std::string_view digits = text;
  if (!text.empty() && text.front() == '+') {
    // from_chars reads a leading '-' but rejects '+', so the plus has to go from both views.
    number.remove_prefix(1);
    digits.remove_prefix(1);
  } else if (!text.empty() && text.front() == '-' && std::is_signed_v<Int>) {
    // Only the view used for the digit check loses the '-'; number keeps it for from_chars. With
    // an unsigned id this branch is not taken, and the '-' then fails the digit check.
    digits.remove_prefix(1);
  }
  // A sign alone leaves digits empty and is refused here, as is a second sign: "+-5" leaves "-5",
  // which holds a non-digit.
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  Int id{};
  const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), id);
  // Catches what the digit check cannot, a number too large for the type: "4294967296" is one past
  // the 32-bit unsigned maximum and yields an error instead of wrapping.
  if (ec != std::errc() || end != number.data() + number.size()) return std::nullopt;
  return id;
}

// Splits at every '/', empty segments included.
std::vector<std::string_view> split_segments(std::string_view text) {
  std::vector<std::string_view> segments;
  for (;;) {
    const auto slash = text.find('/');
    segments.push_back(text.substr(0, slash));
    // With no slash left, substr has already taken the whole rest, so even an empty text produces
    // one (empty) segment.
    if (slash == std::string_view::npos) return segments;
    text.remove_prefix(slash + 1);
  }
}

// An unknown kind and an unreadable id both fall through to the same empty result; the id's
// signedness follows the field it fills.
std::optional<AssetRef> parse_two(std::string_view kind, std::string_view id_text) {
  if (kind == "perk") {
    if (auto id = parse_id<std::uint32_t>(id_text)) return AssetRef{AssetRef::Perk{*id}};
  } else if (kind == "spell") {
    if (auto id = parse_id<std::uint32_t>(id_text)) return AssetRef{AssetRef::Spell{*id}};
  } else if (kind == "chroma") {
    if (auto id = parse_id<std::int32_t>(id_text)) return AssetRef{AssetRef::Chroma{*id}};
  } else if (kind == "profile-icon") {
    if (auto id = parse_id<std::int32_t>(id_text)) return AssetRef{AssetRef::ProfileIcon{*id}};
  }
  return std::nullopt;
}

std::optional<AssetRef> parse_three(std::string_view kind, std::string_view id_text, std::string_view last) {
  if (kind == "champion" && last == "icon") {
    if (auto id = parse_id<std::int32_t>(id_text)) return AssetRef{AssetRef::ChampionIcon{*id}};
  } else if (kind == "skin") {
    auto id = parse_id<std::int32_t>(id_text);
    auto image = parse_image_word(last);
    // Both parts must parse; a good id with an unknown image word is refused, not defaulted to
    // splash.
    if (id && image) return AssetRef{AssetRef::Skin{*id, *image}};
  }
  return std::nullopt;
}

}  // namespace

std::string format_asset_ref(const AssetRef& ref) {
  return std::visit(
      [](const auto& target) -> std::string {
        using T = std::decay_t<decltype(target)>;
        if constexpr (std::is_same_v<T, AssetRef::ChampionIcon>) {
          return fmt::format("champion/{}/icon", target.id);
        } else if constexpr (std::is_same_v<T, AssetRef::Skin>) {
          return fmt::format("skin/{}/{}", target.id, image_word(target.image));
        } else if constexpr (std::is_same_v<T, AssetRef::Chroma>) {
          return fmt::format("chroma/{}", target.id);
        } else if constexpr (std::is_same_v<T, AssetRef::Spell>) {
          return fmt::format("spell/{}", target.id);
        } else if constexpr (std::is_same_v<T, AssetRef::Perk>) {
          return fmt::format("perk/{}", target.id);
        } else if constexpr (std::is_same_v<T, AssetRef::ProfileIcon>) {
          return fmt::format("profile-icon/{}", target.id);
        } else {
          // Adding an alternative to the variant without a branch above stops the build here.
          static_assert(kAlwaysFalse<T>, "every reference kind has a path");
        }
      },
      ref.target);
}

std::optional<AssetRef> parse_asset_ref(std::string_view text) {
  const auto first = text.find_first_not_of('/');
  if (first == std::string_view::npos) return std::nullopt;
  // Trims the ends only: "/perk/8005/" has first 1 and last 9, so 9 characters remain,
  // "perk/8005". Doubled slashes inside stay, and "perk//8005" becomes three segments that
  // parse_three refuses.
  text = text.substr(first, text.find_last_not_of('/') - first + 1);
  const auto segments = split_segments(text);
  if (segments.size() == 2) return parse_two(segments[0], segments[1]);
  if (segments.size() == 3) return parse_three(segments[0], segments[1], segments[2]);
  return std::nullopt;
}

}  // namespace tarn::assets
