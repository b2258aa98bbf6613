// Running nlohmann's SAX parser over one JSON text; shared by the builders of
// both value models, kept out of json.hpp so that its users need not see it.
#pragma once

#include <exception>
#include <optional>
#include <string_view>

#include "common/json.hpp"

namespace tarn::json::detail {

// Runs the parser over `text`, which must hold exactly one JSON value
// surrounded by nothing but white space. `handler` builds the value and keeps
// the first error it met (`error()`). Never throws.
template <class Handler>
std::optional<ParseError> sax_parse_text(std::string_view text, Handler& handler) {
  // nlohmann skips a leading byte order mark; JSON text allows none.
  if (text.starts_with("\xEF\xBB\xBF")) return ParseError{"unexpected byte order mark", std::nullopt};
  // nlohmann takes a NUL byte for the end of the input and would ignore what
  // follows; JSON text never holds one (inside strings it must be escaped).
  if (text.find('\0') != std::string_view::npos) return ParseError{"unexpected NUL byte", std::nullopt};
  try {
    if (!Value::sax_parse(text, &handler, Value::input_format_t::json, true, false)) {
      return ParseError{handler.error().empty() ? "unreadable JSON text" : handler.error(), std::nullopt};
    }
  } catch (const std::exception& ex) {
    return ParseError{ex.what(), std::nullopt};
  }
  return std::nullopt;
}

}  // namespace tarn::json::detail
