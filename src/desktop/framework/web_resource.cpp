/*
 * Answers every path with the same small HTML page and status 200.
 */
#include "desktop/framework/web_resource.hpp"

namespace tarn::framework {

WebResponse placeholder_page(std::string_view) {
  return WebResponse{200, "text/html", {}, "<!doctype html><title>Tarn</title><p>Tarn is running.</p>\n"};
}

}  // namespace tarn::framework
