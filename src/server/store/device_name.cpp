// Device name cleaning over Unicode code points.
#include "server/store/device_name.hpp"

#include <algorithm>
#include <vector>

#include "common/text.hpp"

namespace tarn::server {
namespace {

constexpr std::size_t kMaxNameCharacters = 64;

// Code points with the Unicode White_Space property.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// Decodes text that is already valid UTF-8.
std::vector<char32_t> code_points(std::string_view text) {
  std::vector<char32_t> points;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    // The shift leaves just the lead byte's payload bits. For E2 82 AC the length is 3 and the
    // mask 0x0F, giving 0x2; the next two bytes add six bits each, making 0x82 and then 0x20AC.
    char32_t point = length == 1 ? lead : lead & (0x3F >> (length - 1));
    // Continuation bytes are read without a bounds check, so a sequence cut short at the end of
    // the text would be read past it; callers must pass valid UTF-8.
    for (int k = 1; k < length; ++k) point = point << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    points.push_back(point);
    i += length;
  }
  return points;
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | c >> 6));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | c >> 12));
    out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | c >> 18));
    out.push_back(static_cast<char>(0x80 | (c >> 12 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

}  // namespace

std::string clean_device_name(std::string_view name) {
  std::vector<char32_t> kept;
  for (const char32_t c : code_points(from_utf8_lossy(name))) {
    // Tab and newline count as both control and white space; they are dropped here even inside a
    // name, so "a", tab, "b" becomes "ab". Dropped characters do not use up the limit.
    if (is_control(c)) continue;
    // The cut comes before trimming, so leading spaces do count: 64 spaces followed by a letter
    // end up as "Device".
    if (kept.size() == kMaxNameCharacters) break;
    kept.push_back(c);
  }
  const auto first = std::find_if_not(kept.begin(), kept.end(), is_white_space);
  // Searching backwards only as far as `first` makes an all-white name give an empty range.
  const auto last = std::find_if_not(kept.rbegin(), std::make_reverse_iterator(first), is_white_space).base();
  std::string cleaned;
  for (auto it = first; it < last; ++it) append_utf8(cleaned, *it);
  return cleaned.empty() ? "Device" : cleaned;
}

}  // namespace tarn::server
