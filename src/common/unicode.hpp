// Unicode character properties and case mapping, from tables generated out of
// the Unicode Character Database (scripts/gen-unicode-tables).
#pragma once

#include <string>
#include <string_view>

namespace tarn::unicode {

// Whether the code point extends the grapheme before it (combining marks,
// enclosing marks, zero-width joiner and the like).
bool is_grapheme_extend(char32_t code_point);

// Whether the code point shows as itself: false for control, format,
// surrogate, private-use and unassigned code points and for separators other
// than the space U+0020.
bool is_printable(char32_t code_point);

// The text with every code point replaced by its full lower-case mapping
// ("İ" becomes "i̇", two code points). Only unconditional mappings apply: no
// final-sigma or language-specific rule. Invalid UTF-8 is lower-cased as
// U+FFFD, one per maximal invalid subpart.
std::string to_lower_full(std::string_view utf8);
std::u32string to_lower_full(std::u32string_view text);

}  // namespace tarn::unicode
