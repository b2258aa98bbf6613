// Small text helpers shared by every component: UTF-8 decoding and encoding,
// and the quoted, escaped forms in which texts appear in debug output and
// errors.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tarn {

// One step of UTF-8 decoding: the code point at the start of the bytes and how
// many bytes it took. An invalid sequence decodes as U+FFFD spanning its
// maximal invalid subpart (at least one byte), with `valid` false.
struct DecodedCodePoint {
  char32_t code_point;
  std::size_t length;
  bool valid;
};

// Decodes the first code point of `bytes`, which must not be empty.
DecodedCodePoint decode_utf8(std::string_view bytes);

// Appends the UTF-8 form of a code point; a surrogate or a value beyond
// U+10FFFF is appended as U+FFFD.
void append_utf8(std::string& text, char32_t code_point);

// Returns the bytes as UTF-8 text, each invalid sequence replaced by U+FFFD
// (one replacement per maximal invalid subpart, as the Unicode standard
// recommends).
std::string from_utf8_lossy(std::string_view bytes);

// Returns UTF-16 code units as UTF-8 text, each unpaired surrogate replaced by
// U+FFFD. Windows hands out names and command lines in this form.
std::string from_utf16_lossy(std::u16string_view units);

// Returns UTF-8 text as UTF-16 code units, each invalid sequence replaced by
// U+FFFD as from_utf8_lossy does.
std::u16string to_utf16(std::string_view text);

// Returns the text in double quotes with the quote, the backslash and control
// characters escaped: \" \\ \n \r \t \0, other control characters (C0, DEL and
// C1) as \u{hex}.
std::string quote_debug(std::string_view text);

// Returns the text in double quotes as reading errors show it: \" \\ \t \r \n
// \0 escaped, and every combining mark (Grapheme_Extend) and every other
// character that is not printable (control, format, surrogate, private use,
// unassigned, and separators but the space) as \u{hex}. Invalid UTF-8 shows as
// U+FFFD.
std::string quote_escaped(std::string_view text);

}  // namespace tarn
