// The application's own pages: the window asks for "tarn://localhost/<path>"
// and a resolver answers from the application's files.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarn::framework {

struct WebResponse {
  int status = 200;
  std::string mime;  // "text/html", ...
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

// `path` is the request below the origin as the window sent it, query
// included ("/", "/app.js?v=1"). Called on the main thread.
using WebResolver = std::function<WebResponse(std::string_view path)>;

// The scheme and host of the application's own pages.
inline constexpr std::string_view kOwnScheme = "tarn";
inline constexpr std::string_view kOwnOrigin = "tarn://localhost";

// Until the window's files are built in: one line of HTML for every path.
WebResponse placeholder_page(std::string_view path);

}  // namespace tarn::framework
