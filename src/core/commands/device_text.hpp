// Rules for texts typed on a device before they reach the League client:
// trimming of Unicode white space and length in Unicode scalar values.
#pragma once

#include <cstddef>
#include <string_view>

namespace tarn::core {

// Whether the code point has the Unicode White_Space property.
bool is_white_space(char32_t code_point);

// The text without its leading and trailing White_Space characters; inner
// white space stays. Bytes that are not valid UTF-8 count as text, never as
// white space.
std::string_view trim_white_space(std::string_view text);

// The number of Unicode scalar values of a UTF-8 text (not its bytes). Each
// byte that is not a UTF-8 continuation byte starts one.
std::size_t count_scalar_values(std::string_view text);

}  // namespace tarn::core
