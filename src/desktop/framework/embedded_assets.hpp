// The window's own files, carried in the program as brotli streams, and how a
// request of the window's web view is answered from them: the path rules, the
// content type and, for pages, the content security policy.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarn::framework {

enum class CspHashKind { Script, Style };

// One hash source of a content security policy, quoted as it goes into the
// policy: "'sha256-...'".
struct CspHashSource {
  CspHashKind kind;
  std::string_view source;
};

// A file under its key ("/" and its path below the page folder) with its
// compressed bytes.
struct EmbeddedFile {
  std::string_view key;
  std::string_view compressed;
};

// The hash sources of one page alone, beside the shared ones.
struct PageHashes {
  std::string_view key;
  std::span<const CspHashSource> sources;
};

// Generated at build time; static data only. Keys match byte for byte.
struct EmbeddedAssetTable {
  std::span<const EmbeddedFile> files;
  std::span<const CspHashSource> shared_hashes;
  std::span<const PageHashes> page_hashes;
};

// The window's file store over a table.
class EmbeddedAssets {
 public:
  explicit EmbeddedAssets(const EmbeddedAssetTable& table) : table_(table) {}

  // The decompressed bytes of the file with this key, or none when no file
  // has it or its stream does not decode.
  std::optional<std::string> get_file(std::string_view key) const;

  // Every key with its compressed bytes, in table order.
  std::vector<std::pair<std::string_view, std::string_view>> list_files() const;

  // The shared hash sources in order, then the page's own.
  std::vector<CspHashSource> hash_sources_for(std::string_view page_key) const;

  bool contains(std::string_view key) const;

 private:
  EmbeddedAssetTable table_;
};

// The table key a request path names before the fallbacks: query and fragment
// cut, one trailing "/" removed, percent escapes decoded, the empty path
// standing for "index.html".
std::string window_file_key(std::string_view request_path);

// The configured policy with the hash sources added: script sources to
// "script-src", style sources to "style-src", each directive that receives one
// created when missing and given 'self' first when it lacks it.
std::string compose_csp(std::string_view configured_policy, std::span<const CspHashSource> sources);

struct AssetResponse {
  int status;
  std::string mime;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

// Answers a request of the window's web view for `request_path` (the path
// part of "tarn://localhost/..." with any query and fragment). Tries the key,
// the key with ".html", the key with "/index.html", then "/index.html"; a page
// (a key ending in ".html") carries its "Content-Security-Policy".
AssetResponse serve_window_file(const EmbeddedAssets& assets, std::string_view configured_policy,
                                std::string_view request_path);

}  // namespace tarn::framework
