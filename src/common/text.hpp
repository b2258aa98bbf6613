// Small text helpers shared by every component: lossy UTF-8 decoding and the
// quoted, escaped form in which texts appear in debug output and errors.
#pragma once

#include <string>
#include <string_view>

namespace tarn {

// Returns the bytes as UTF-8 text, each invalid sequence replaced by U+FFFD
// (one replacement per maximal invalid subpart, as the Unicode standard
// recommends).
std::string from_utf8_lossy(std::string_view bytes);

// Returns the text in double quotes with the quote, the backslash and control
// characters escaped: \" \\ \n \r \t \0, other control characters (C0, DEL and
// C1) as \u{hex}.
std::string quote_debug(std::string_view text);

}  // namespace tarn
