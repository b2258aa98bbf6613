// Debug text of Credentials.
#include "lcu/credentials.hpp"

#include <fmt/format.h>

#include "common/text.hpp"

namespace tarn::lcu {
namespace {

// Builds a one-line debug text of the credentials, in which optional members appear as Some(...)
// or None.
std::string optional_text(const std::optional<std::string>& text) {
  return text ? fmt::format("Some({})", quote_debug(*text)) : "None";
}

}  // namespace

// Doubled braces print as single ones. The token's placeholder is part of the format string, so
// the token itself is never read.
std::string to_debug_string(const Credentials& credentials) {
  return fmt::format(
      "Credentials {{ base_url: {}, token: \"<redacted>\", pid: {}, locale: {}, region: {} }}",
      quote_debug(credentials.base_url),
      credentials.pid ? fmt::format("Some({})", *credentials.pid) : "None",
      optional_text(credentials.locale), optional_text(credentials.region));
}

}  // namespace tarn::lcu
