/*
 * Turns a request target into a path under the web folder and picks its content type and caching
 * from the text alone, without touching the disk. relative_web_path gives the form
 * resolve_web_path expects, which refuses the whole path over one bad segment. for_each_piece
 * serves that check and the search for a hash.
 */
#include "server/http/web_files.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace tarn::server {
namespace {

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// A control byte (NUL above all, which ends the name the operating system
// sees) never belongs in a file name the web application ships.
bool is_control(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }

// An empty segment covers a leading, doubled or trailing slash; a backslash or colon could act as
// a separator or drive on Windows.
bool refused_segment(std::string_view segment) {
  return segment.empty() || segment == "." || segment == ".." ||
         segment.find_first_of("%:\\") != std::string_view::npos ||
         std::any_of(segment.begin(), segment.end(), is_control);
}

// Splits at every character of `separators`, keeping empty pieces.
template <class Visit>
void for_each_piece(std::string_view text, std::string_view separators, Visit visit) {
  for (;;) {
    // Without a further separator `end` is npos and substr takes the rest; "a//b" split at "/"
    // gives "a", "" and "b".
    const auto end = text.find_first_of(separators);
    visit(text.substr(0, end));
    if (end == std::string_view::npos) return;
    text.remove_prefix(end + 1);
  }
}

constexpr std::array<std::pair<std::string_view, std::string_view>, 9> kContentTypes{{
    {"js", "text/javascript; charset=utf-8"},
    {"css", "text/css; charset=utf-8"},
    {"svg", "image/svg+xml"},
    {"png", "image/png"},
    {"ico", "image/x-icon"},
    {"html", kHtmlType},
    {"wasm", "application/wasm"},
    {"json", "application/json"},
    {"webmanifest", "application/manifest+json"},
}};

}  // namespace

std::optional<std::filesystem::path> resolve_web_path(const std::filesystem::path& web_dir, std::string_view rel) {
  bool refused = false;
  for_each_piece(rel, "/", [&](std::string_view segment) { refused = refused || refused_segment(segment); });
  if (refused) return std::nullopt;
  // A leading slash was refused above as an empty segment; an absolute right-hand side would
  // replace web_dir here.
  return web_dir / std::filesystem::path(std::string(rel));
}

std::string_view content_type_for(const std::filesystem::path& file) {
  const std::string name = file.filename().string();
  const auto dot = name.rfind('.');
  // A leading dot alone starts no extension: ".js" gets the fallback, while "app.min.js" gives
  // "js".
  if (dot == std::string::npos || dot == 0) return "application/octet-stream";
  const std::string_view extension = std::string_view(name).substr(dot + 1);
  for (const auto& [known, type] : kContentTypes) {
    if (extension == known) return type;
  }
  return "application/octet-stream";
}

std::string_view cache_control_for(std::string_view rel) {
  const auto slash = rel.rfind('/');
  // A hash in a folder's name does not count.
  const std::string_view name = slash == std::string_view::npos ? rel : rel.substr(slash + 1);
  bool hashed = false;
  for_each_piece(name, "-._", [&](std::string_view piece) {
    // "app-0123456789abcdef.js" has a middle piece of exactly 16 digits and is immutable; with 15
    // it would not be.
    hashed = hashed || (piece.size() >= 16 && std::all_of(piece.begin(), piece.end(), is_hex_digit));
  });
  return hashed ? kImmutableCaching : "no-cache";
}

std::string relative_web_path(std::string_view target) {
  std::string_view path = target.substr(0, target.find('?'));
  if (path.empty() || path == "/") return "index.html";
  // For "//" the search gives npos, which min turns into the whole length: the result is empty,
  // and resolve_web_path refuses it.
  path.remove_prefix(std::min(path.find_first_not_of('/'), path.size()));
  return std::string(path);
}

std::string_view builtin_page() {
  return "<!doctype html><title>Tarn</title><meta name=viewport content='width=device-width'>"
         "<body style='font-family:system-ui;margin:2rem'><h1>Tarn is running</h1><p>The web interface isn't built. "
         "Build the device web application and start Tarn with TARN_WEB_DIR set to the folder of its built files."
         "</p></body>";
}

}  // namespace tarn::server
