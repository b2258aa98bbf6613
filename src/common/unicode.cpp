// Lookups in the generated Unicode tables.
#include "common/unicode.hpp"

#include <algorithm>

#include "common/text.hpp"
#include "common/unicode_tables.hpp"

namespace tarn::unicode {
namespace {

// Answers character property questions and lower-cases text by binary search in sorted tables,
// which must stay sorted for the lookups to hold. Low code points are settled by plain comparisons
// before a table is searched. Both lower-casing functions share one mapping routine and differ in
// how they read the input and store what it emits.
bool in_ranges(std::span<const tables::CodePointRange> ranges, char32_t code_point) {
  // The first range whose end is not below the code point is the only one
  // that can hold it.
  const auto found = std::lower_bound(ranges.begin(), ranges.end(), code_point,
                                      [](const tables::CodePointRange& range, char32_t c) { return range.last < c; });
  return found != ranges.end() && found->first <= code_point;
}

// Calls `emit` with each code point of the lower-case mapping of `code_point`.
template <class Emit>
void lower_case(char32_t code_point, Emit&& emit) {
  if (code_point < 0x80) {
    emit(code_point >= 'A' && code_point <= 'Z' ? code_point + ('a' - 'A') : code_point);
    return;
  }
  const auto mappings = tables::lower_mappings();
  const auto found = std::lower_bound(
      mappings.begin(), mappings.end(), code_point,
      [](const tables::LowerMapping& mapping, char32_t c) { return mapping.code_point < c; });
  // The search stops at the first entry not below the code point, which may belong to a larger
  // one; then the code point maps to itself.
  if (found == mappings.end() || found->code_point != code_point) {
    emit(code_point);
    return;
  }
  for (std::uint8_t i = 0; i < found->length; ++i) emit(found->target[i]);
}

}  // namespace

bool is_grapheme_extend(char32_t code_point) {
  // Nothing below U+0300 has this property, so common Latin text skips the search.
  return code_point >= 0x300 && in_ranges(tables::grapheme_extend(), code_point);
}

bool is_printable(char32_t code_point) {
  // Printable ASCII ends at 0x7E; DEL and everything above it go on to the checks below.
  if (code_point < 0x7F) return code_point >= 0x20;
  // Needed because a miss in the table counts as printable.
  if (code_point > 0x10FFFF) return false;
  return !in_ranges(tables::not_printable(), code_point);
}

std::string to_lower_full(std::string_view utf8) {
  std::string lower;
  lower.reserve(utf8.size());
  while (!utf8.empty()) {
    const DecodedCodePoint decoded = decode_utf8(utf8);
    lower_case(decoded.code_point, [&](char32_t c) { append_utf8(lower, c); });
    // Advances by the bytes read, not by what was emitted: one code point may lower-case to
    // several.
    utf8.remove_prefix(decoded.length);
  }
  return lower;
}

std::u32string to_lower_full(std::u32string_view text) {
  std::u32string lower;
  lower.reserve(text.size());
  for (const char32_t code_point : text) {
    lower_case(code_point, [&](char32_t c) { lower.push_back(c); });
  }
  return lower;
}

}  // namespace tarn::unicode
