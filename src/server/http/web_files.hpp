// The rules for serving the device web application's files: which request
// paths name a file, what type each file is, and how long browsers may keep it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tarn::server {

// The file a relative request path names under `web_dir`, or none when any
// segment is empty, "." or "..", or holds "%", ":" or "\". Nothing is decoded;
// the separators are kept as they are.
std::optional<std::filesystem::path> resolve_web_path(const std::filesystem::path& web_dir, std::string_view rel);

// By the exact, case-sensitive extension of the file name.
std::string_view content_type_for(const std::filesystem::path& file);

// What browsers may keep for a year without asking again.
inline constexpr std::string_view kImmutableCaching = "public, max-age=31536000, immutable";

// kImmutableCaching for names carrying a hexadecimal piece of 16 or more
// digits (a build's content hash); otherwise revalidate on every use.
std::string_view cache_control_for(std::string_view rel);

// The request target without its query and leading slashes; "index.html" for
// "" and "/".
std::string relative_web_path(std::string_view target);

// What "/" shows when no web application directory is configured.
std::string_view builtin_page();

inline constexpr std::string_view kHtmlType = "text/html; charset=utf-8";

}  // namespace tarn::server
