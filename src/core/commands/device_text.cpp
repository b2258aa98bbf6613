// White space per the Unicode Character Database's PropList.txt (White_Space).
#include "core/commands/device_text.hpp"


namespace tarn::core {
namespace {

bool is_continuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// The length of the UTF-8 sequence that a lead byte starts, for the lengths
// white space can have (every White_Space character takes one to three
// bytes); 0 for anything else.
std::size_t sequence_length(char lead) {
  const auto byte = static_cast<unsigned char>(lead);
  if (byte < 0x80) return 1;
  if ((byte & 0xE0) == 0xC0) return 2;
  if ((byte & 0xF0) == 0xE0) return 3;
  return 0;
}

// Whether `bytes` is exactly one UTF-8 sequence encoding white space.
bool is_white_space_sequence(std::string_view bytes) {
  const std::size_t length = sequence_length(bytes.front());
  if (length == 0 || length != bytes.size()) return false;
  char32_t code_point = static_cast<unsigned char>(bytes.front()) & (length == 1 ? 0x7F : 0x7F >> length);
  for (const char byte : bytes.substr(1)) {
    if (!is_continuation(byte)) return false;
    code_point = (code_point << 6) | (static_cast<unsigned char>(byte) & 0x3F);
  }
  // An overlong form is not the character it spells.
  const char32_t smallest[] = {0, 0, 0x80, 0x800};
  return code_point >= smallest[length] && is_white_space(code_point);
}

// The length of the white space character at the start of `text`, or 0.
std::size_t leading_white_space(std::string_view text) {
  if (text.empty()) return 0;
  const std::size_t length = sequence_length(text.front());
  if (length == 0 || length > text.size()) return 0;
  return is_white_space_sequence(text.substr(0, length)) ? length : 0;
}

// The length of the white space character at the end of `text`, or 0.
std::size_t trailing_white_space(std::string_view text) {
  std::size_t length = 1;
  while (length < text.size() && length < 3 && is_continuation(text[text.size() - length])) ++length;
  if (length > text.size()) return 0;
  return is_white_space_sequence(text.substr(text.size() - length)) ? length : 0;
}

}  // namespace

bool is_white_space(char32_t code_point) {
  switch (code_point) {
    case 0x0020:
    case 0x0085:
    case 0x00A0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return (code_point >= 0x0009 && code_point <= 0x000D) || (code_point >= 0x2000 && code_point <= 0x200A);
  }
}

std::string_view trim_white_space(std::string_view text) {
  while (const std::size_t length = leading_white_space(text)) text.remove_prefix(length);
  while (const std::size_t length = trailing_white_space(text)) text.remove_suffix(length);
  return text;
}

std::size_t count_scalar_values(std::string_view text) {
  std::size_t count = 0;
  for (const char byte : text) {
    if (!is_continuation(byte)) ++count;
  }
  return count;
}

}  // namespace tarn::core
