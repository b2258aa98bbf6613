// The origin of a page's address: scheme, host and port, as the command gate
// is told it.
#pragma once

#include <string>
#include <string_view>

namespace tarn::framework {

// "tarn://localhost/index.html?x" -> "tarn://localhost"; "https://a.b:8/c" ->
// "https://a.b:8". An address without "://" is its own origin's whole text up
// to the first "/", "?" or "#" after the scheme ("about:blank" -> "about:blank").
std::string origin_of(std::string_view url);

}  // namespace tarn::framework
