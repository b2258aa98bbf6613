// A release version "major.minor.patch" with optional pre-release and build
// parts, read when the application context is built.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarn::framework {

struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string pre_release;
  std::string build;

  std::string to_string() const;
};

// None when the text is not a version.
std::optional<SemanticVersion> parse_semantic_version(std::string_view text);

}  // namespace tarn::framework
