// UTF-8 decoding and encoding, and debug quoting.
#include "common/text.hpp"

#include <fmt/format.h>

#include "common/unicode.hpp"

namespace tarn {
namespace {

// Converts between UTF-8, UTF-16 and code points, and writes quoted forms of texts. The length
// check judges the front of the input, and the decoder turns its verdict into a code point, a byte
// count and a validity flag. The loops built on the decoder drop that count each round, and they
// end because it is at least 1 even for invalid bytes. quote_debug walks single bytes instead and
// copies invalid UTF-8 through unchanged.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
constexpr char32_t kReplacementCharacter = 0xFFFD;

// Length of the valid UTF-8 sequence at the start of `bytes`, or the length of
// its maximal invalid subpart negated (at least -1).
int utf8_sequence_length(std::string_view bytes) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  // Read without a size check, so the input must hold at least one byte.
  const unsigned char lead = byte(0);
  if (lead < 0x80) return 1;

  int length = 0;
  // These bounds apply to the second byte alone; later bytes take the full range 0x80 to 0xBF.
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  // 0xC0 and 0xC1 are left out because they could only spell code points below 0x80, which need
  // one byte.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // Rejects overlong forms: E0 9F BF would spell U+07FF, which fits in two bytes.
    if (lead == 0xE0) low = 0xA0;
    // Rejects surrogates: ED A0 80 would be U+D800.
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    // F0 8F BF BF would spell U+FFFF, which fits in three bytes.
    if (lead == 0xF0) low = 0x90;
    // F4 90 80 80 would be U+110000, past the last code point.
    if (lead == 0xF4) high = 0x8F;
  } else {
    return -1;
  }

  for (int i = 1; i < length; ++i) {
    // The text ends inside the sequence: E2 82 alone gives -2, so both bytes become one invalid
    // step.
    if (static_cast<std::size_t>(i) >= bytes.size()) return -i;
    const unsigned char next = byte(i);
    const unsigned char min = i == 1 ? low : 0x80;
    const unsigned char max = i == 1 ? high : 0xBF;
    // The offending byte is not counted, as it may start a sequence itself: E2 82 41 gives -2, and
    // 41 is then decoded as "A".
    if (next < min || next > max) return -i;
  }
  return length;
}

// Appends the two-character escape of the quote, the backslash, line feed,
// carriage return, tab or NUL; false for any other code point.
bool append_short_escape(std::string& text, char32_t code_point) {
  switch (code_point) {
    case '"': text.append("\\\""); return true;
    case '\\': text.append("\\\\"); return true;
    case '\n': text.append("\\n"); return true;
    case '\r': text.append("\\r"); return true;
    case '\t': text.append("\\t"); return true;
    case '\0': text.append("\\0"); return true;
    default: return false;
  }
}

void append_escaped_code_point(std::string& text, char32_t code_point) {
  text.append(fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(code_point)));
}

}  // namespace

DecodedCodePoint decode_utf8(std::string_view bytes) {
  const int length = utf8_sequence_length(bytes);
  if (length < 0) return {kReplacementCharacter, static_cast<std::size_t>(-length), false};
  const auto byte = [&](int i) { return static_cast<char32_t>(static_cast<unsigned char>(bytes[i])); };
  char32_t code_point = 0;
  switch (length) {
    case 1: code_point = byte(0); break;
    case 2: code_point = (byte(0) & 0x1F) << 6 | (byte(1) & 0x3F); break;
    // For E2 82 AC the parts are 0x2000, 0x80 and 0x2C, together U+20AC.
    case 3: code_point = (byte(0) & 0x0F) << 12 | (byte(1) & 0x3F) << 6 | (byte(2) & 0x3F); break;
    default:
      code_point = (byte(0) & 0x07) << 18 | (byte(1) & 0x3F) << 12 | (byte(2) & 0x3F) << 6 | (byte(3) & 0x3F);
  }
  return {code_point, static_cast<std::size_t>(length), true};
}

void append_utf8(std::string& text, char32_t code_point) {
  // Replaced before the branches below, so they only meet values that have a valid UTF-8 form.
  if (code_point > 0x10FFFF || (code_point >= 0xD800 && code_point <= 0xDFFF)) code_point = kReplacementCharacter;
  const auto put = [&](char32_t bits) { text.push_back(static_cast<char>(bits)); };
  if (code_point < 0x80) {
    put(code_point);
  } else if (code_point < 0x800) {
    put(0xC0 | code_point >> 6);
    put(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    put(0xE0 | code_point >> 12);
    put(0x80 | (code_point >> 6 & 0x3F));
    put(0x80 | (code_point & 0x3F));
  } else {
    put(0xF0 | code_point >> 18);
    put(0x80 | (code_point >> 12 & 0x3F));
    put(0x80 | (code_point >> 6 & 0x3F));
    put(0x80 | (code_point & 0x3F));
  }
}

std::string from_utf8_lossy(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  while (!bytes.empty()) {
    const DecodedCodePoint decoded = decode_utf8(bytes);
    if (decoded.valid) {
      text.append(bytes.substr(0, decoded.length));
    } else {
      text.append(kReplacement);
    }
    bytes.remove_prefix(decoded.length);
  }
  return text;
}

std::string from_utf16_lossy(std::u16string_view units) {
  std::string text;
  text.reserve(units.size());
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char32_t unit = units[i];
    const bool high = unit >= 0xD800 && unit <= 0xDBFF;
    const bool low_follows = i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF;
    if (high && low_follows) {
      // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
      append_utf8(text, 0x10000 + ((unit - 0xD800) << 10) + (units[i + 1] - 0xDC00));
      // The low half is used up; without this step it would be appended again as a lone surrogate.
      ++i;
    } else {
      // A lone surrogate of either kind is appended as U+FFFD.
      append_utf8(text, unit);
    }
  }
  return text;
}

std::u16string to_utf16(std::string_view text) {
  std::u16string units;
  // Enough for any input, since a step yields one unit from at least one byte, or two units from
  // four bytes.
  units.reserve(text.size());
  while (!text.empty()) {
    const DecodedCodePoint decoded = decode_utf8(text);
    const char32_t code_point = decoded.valid ? decoded.code_point : kReplacementCharacter;
    if (code_point >= 0x10000) {
      // U+1F600 less 0x10000 is 0xF600: its upper bits 0x3D give D83D, its lower ten bits 0x200
      // give DE00.
      units.push_back(static_cast<char16_t>(0xD800 + ((code_point - 0x10000) >> 10)));
      units.push_back(static_cast<char16_t>(0xDC00 + ((code_point - 0x10000) & 0x3FF)));
    } else {
      units.push_back(static_cast<char16_t>(code_point));
    }
    text.remove_prefix(decoded.length);
  }
  return units;
}

std::string quote_debug(std::string_view text) {
  std::string quoted;
  quoted.reserve(text.size() + 2);
  quoted.push_back('"');
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // C1 control characters (U+0080 to U+009F) are two bytes, 0xC2 then 0x80 to 0x9F.
    const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
    if (static_cast<unsigned char>(c) == 0xC2 && next >= 0x80 && next <= 0x9F) {
      append_escaped_code_point(quoted, next);
      ++i;
      continue;
    }
    if (append_short_escape(quoted, static_cast<unsigned char>(c))) continue;
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
      append_escaped_code_point(quoted, static_cast<unsigned char>(c));
    } else {
      quoted.push_back(c);
    }
  }
  quoted.push_back('"');
  return quoted;
}

std::string quote_escaped(std::string_view text) {
  std::string quoted;
  quoted.reserve(text.size() + 2);
  quoted.push_back('"');
  while (!text.empty()) {
    const DecodedCodePoint decoded = decode_utf8(text);
    const char32_t c = decoded.code_point;
    if (!append_short_escape(quoted, c)) {
      if (unicode::is_grapheme_extend(c) || !unicode::is_printable(c)) {
        append_escaped_code_point(quoted, c);
      } else {
        // Invalid bytes must not be copied from the input, so the replacement character stands in
        // for them.
        quoted.append(decoded.valid ? text.substr(0, decoded.length) : kReplacement);
      }
    }
    text.remove_prefix(decoded.length);
  }
  quoted.push_back('"');
  return quoted;
}

}  // namespace tarn
