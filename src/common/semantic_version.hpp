// Semantic versions (SemVer 2.0.0): reading the text form and ordering by
// precedence, which is how a release is judged newer than the running build.
// The application's own version is one too.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarn {

struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  // The dot-separated identifiers after "-"; empty for a release.
  std::vector<std::string> pre_release;
  // After "+": kept as written, and never part of the order.
  std::string build;

  // The text form again, "1.2.3-rc.1+build.5".
  std::string to_string() const;
};

// Reads "MAJOR.MINOR.PATCH[-PRE][+BUILD]" strictly: no leading zeros in
// numbers, no empty identifiers, only [0-9A-Za-z-] in identifiers, nothing
// else around it. Nothing for any other text.
std::optional<SemanticVersion> parse_semantic_version(std::string_view text);

// Precedence: numbers first, then a pre-release below its release, then the
// pre-release identifiers one by one (numeric below alphanumeric, numbers by
// value, others by ASCII order, a shorter list below a longer one it starts).
// Build metadata is ignored, so 1.0.0+a and 1.0.0+b are equivalent.
std::strong_ordering compare_precedence(const SemanticVersion& a, const SemanticVersion& b);

}  // namespace tarn
