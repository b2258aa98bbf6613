/*
 * Cuts an address down to its origin by finding the first delimiter after the scheme.
 */
#include "desktop/framework/url_origin.hpp"

namespace tarn::framework {

std::string origin_of(std::string_view url) {
  const auto separator = url.find("://");
  const std::size_t authority = separator == std::string_view::npos ? 0 : separator + 3;
  // Without any colon, npos + 1 wraps to 0 and the search covers the whole text.
  const std::size_t start = separator == std::string_view::npos ? url.find(':') + 1 : authority;
  const auto end = url.find_first_of("/?#", start);
  return std::string(url.substr(0, end));
}

}  // namespace tarn::framework
