/*
 * Turns a request path of the web view into a response from a table of brotli streams.
 * serve_window_file drives it: window_file_key normalizes the path, contains probes the candidate
 * keys, get_file decompresses the chosen one, and compose_csp merges the page's hash sources into
 * the configured policy. Lookups are linear scans over the table that compare whole keys. The
 * table is only read, and a file is decompressed anew for each request.
 */
#include "desktop/framework/embedded_assets.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>

#include <brotli/decode.h>

namespace tarn::framework {
namespace {

constexpr std::string_view kIndexKey = "/index.html";

// Decodes one whole stream in pieces of at most 16 KiB, so the decoded size need not be known
// beforehand. Empty input gives none, because the decoder then asks for more.
std::optional<std::string> brotli_decode(std::string_view compressed) {
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!decoder) return std::nullopt;

  std::string output;
  std::array<std::uint8_t, 16 * 1024> chunk;
  // The decoder itself moves next_in and available_in forward, so they stay outside the loop and
  // carry the position from turn to turn.
  std::size_t available_in = compressed.size();
  const auto* next_in = reinterpret_cast<const std::uint8_t*>(compressed.data());
  for (;;) {
    std::size_t available_out = chunk.size();
    std::uint8_t* next_out = chunk.data();
    const BrotliDecoderResult result = BrotliDecoderDecompressStream(
        decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    // Appended before the result is looked at, because the last turn can bring bytes too: 40000
    // decoded bytes come as 16384, 16384 and 7232.
    output.append(reinterpret_cast<const char*>(chunk.data()), chunk.size() - available_out);
    switch (result) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        // Bytes after the end of the stream mean the entry is not one stream.
        if (available_in != 0) return std::nullopt;
        return output;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        continue;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:  // the stream is cut short
      case BROTLI_DECODER_RESULT_ERROR:
        return std::nullopt;
    }
  }
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "%2E" becomes "."; a "%" not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view text) {
  std::string decoded;
  decoded.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Two characters must follow the "%", so a final "%2" is copied unchanged. The text is decoded
    // once only: "%252E" gives "%2E", not ".".
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      decoded.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
      i += 2;
    } else {
      decoded.push_back(text[i]);
    }
  }
  return decoded;
}

std::string mime_type(std::string_view key) {
  if (key.ends_with(".html")) return "text/html";
  if (key.ends_with(".js")) return "text/javascript";
  if (key.ends_with(".css")) return "text/css";
  if (key.ends_with(".svg")) return "image/svg+xml";
  if (key.ends_with(".png")) return "image/png";
  return "application/octet-stream";
}

std::string_view trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// Keeps empty parts: "a;;b" gives "a", "" and "b", and empty text gives one empty part, so
// compose_csp skips those itself. The views point into the caller's text.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (;;) {
    const auto at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

// Holds views into the configured policy and the hash sources, so it must not outlive either.
struct Directive {
  std::string_view name;
  std::vector<std::string_view> sources;
};

// Without sources the policy stays untouched, so no directive is created for nothing. When a name
// occurs twice, the first directive receives the sources.
void add_sources(std::vector<Directive>& policy, std::string_view name,
                 const std::vector<std::string_view>& sources) {
  if (sources.empty()) return;
  auto directive = std::find_if(policy.begin(), policy.end(), [&](const Directive& d) { return d.name == name; });
  // Inserting can move the elements, so the iterator is taken anew from insert.
  if (directive == policy.end()) directive = policy.insert(policy.end(), Directive{name, {}});
  // A "script-src" or "style-src" takes the place of "default-src" for its kind. Without 'self', a
  // newly created one would admit the hashed inline code but block the window's own files.
  if (std::find(directive->sources.begin(), directive->sources.end(), "'self'") == directive->sources.end())
    directive->sources.push_back("'self'");
  directive->sources.insert(directive->sources.end(), sources.begin(), sources.end());
}

}  // namespace

std::optional<std::string> EmbeddedAssets::get_file(std::string_view key) const {
  for (const EmbeddedFile& file : table_.files)
    if (file.key == key) return brotli_decode(file.compressed);
  return std::nullopt;
}

std::vector<std::pair<std::string_view, std::string_view>> EmbeddedAssets::list_files() const {
  std::vector<std::pair<std::string_view, std::string_view>> files;
  for (const EmbeddedFile& file : table_.files) files.emplace_back(file.key, file.compressed);
  return files;
}

// A page without an entry of its own gets just the shared sources.
std::vector<CspHashSource> EmbeddedAssets::hash_sources_for(std::string_view page_key) const {
  std::vector<CspHashSource> sources(table_.shared_hashes.begin(), table_.shared_hashes.end());
  for (const PageHashes& page : table_.page_hashes)
    if (page.key == page_key) sources.insert(sources.end(), page.sources.begin(), page.sources.end());
  return sources;
}

bool EmbeddedAssets::contains(std::string_view key) const {
  return std::any_of(table_.files.begin(), table_.files.end(), [&](const EmbeddedFile& f) { return f.key == key; });
}

// For "/docs/?tab=1" the query goes first, then the slash, which leaves "/docs". A path without a
// leading "/" gains one, so "docs" names the same key.
std::string window_file_key(std::string_view request_path) {
  std::string_view path = request_path.substr(0, request_path.find_first_of("?#"));
  if (path.ends_with('/')) path.remove_suffix(1);
  // Decoding comes after the cut, so an escaped "%3F" ends up as a "?" in the key instead of
  // starting a query.
  std::string decoded = percent_decode(path);
  if (decoded.empty()) return std::string(kIndexKey);
  if (decoded.front() == '/') decoded.erase(0, 1);
  return "/" + decoded;
}

// With one script hash, "default-src 'none'; script-src https:" becomes "default-src 'none';
// script-src https: 'self' 'sha256-...'". Configured directives keep their order, and created ones
// follow at the end.
std::string compose_csp(std::string_view configured_policy, std::span<const CspHashSource> sources) {
  std::vector<Directive> policy;
  for (std::string_view part : split(configured_policy, ';')) {
    part = trim(part);
    if (part.empty()) continue;
    Directive directive;
    for (std::string_view word : split(part, ' ')) {
      if (word.empty()) continue;
      if (directive.name.empty()) directive.name = word;
      else directive.sources.push_back(word);
    }
    policy.push_back(std::move(directive));
  }

  std::vector<std::string_view> scripts;
  std::vector<std::string_view> styles;
  for (const CspHashSource& source : sources)
    (source.kind == CspHashKind::Script ? scripts : styles).push_back(source.source);
  add_sources(policy, "script-src", scripts);
  add_sources(policy, "style-src", styles);

  std::string text;
  for (const Directive& directive : policy) {
    if (!text.empty()) text += "; ";
    text += directive.name;
    for (std::string_view source : directive.sources) {
      text += ' ';
      text += source;
    }
  }
  return text;
}

AssetResponse serve_window_file(const EmbeddedAssets& assets, std::string_view configured_policy,
                                std::string_view request_path) {
  const std::string key = window_file_key(request_path);
  std::string served(kIndexKey);
  // The first match wins: "/settings" tries "/settings", "/settings.html" and
  // "/settings/index.html". When none exists, served keeps the index page, which is then sent with
  // status 200.
  for (std::string candidate : {key, key + ".html", key + "/index.html"}) {
    if (assets.contains(candidate)) {
      served = std::move(candidate);
      break;
    }
  }

  // None here means that the index page is missing or the chosen stream does not decode; no
  // further candidate is tried.
  std::optional<std::string> body = assets.get_file(served);
  if (!body) return AssetResponse{500, "text/plain", {}, "window file unreadable"};

  AssetResponse response{200, mime_type(served), {}, std::move(*body)};
  // The hashes are looked up by the served key, not the requested one, so they belong to the page
  // actually sent after a fallback.
  if (served.ends_with(".html"))
    response.headers.emplace_back("Content-Security-Policy",
                                  compose_csp(configured_policy, assets.hash_sources_for(served)));
  return response;
}

}  // namespace tarn::framework
