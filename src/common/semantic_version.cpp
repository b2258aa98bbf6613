// SemVer 2.0.0 text and precedence: the version grammar and its ordering rules, pre-release below release.
#include "common/semantic_version.hpp"

#include <algorithm>
#include <limits>

namespace tarn {
namespace {

// False for an empty text, on which all_of alone would be true.
bool is_digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_identifier_character(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

// A numeric part: digits, no leading zero unless it is "0", within 64 bits.
std::optional<std::uint64_t> read_number(std::string_view text) {
  if (!is_digits(text) || (text.size() > 1 && text.front() == '0')) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tested before the multiplication, since unsigned overflow would wrap silently.
    // 18446744073709551615 still passes; with a last digit of 6 the limit is one lower and the
    // number is refused.
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

// Splits on '.', refusing empty or malformed identifiers; `numeric_rule`
// applies the no-leading-zero rule to all-digit identifiers (pre-release only).
std::optional<std::vector<std::string>> read_identifiers(std::string_view text, bool numeric_rule) {
  std::vector<std::string> identifiers;
  for (;;) {
    const auto dot = text.find('.');
    const std::string_view identifier = text.substr(0, dot);
    // A leading, trailing or doubled dot shows up here as an empty identifier, and so does an
    // empty text.
    if (identifier.empty() || !std::all_of(identifier.begin(), identifier.end(), is_identifier_character)) {
      return std::nullopt;
    }
    if (numeric_rule && is_digits(identifier) && identifier.size() > 1 && identifier.front() == '0') {
      return std::nullopt;
    }
    identifiers.emplace_back(identifier);
    if (dot == std::string_view::npos) return identifiers;
    text.remove_prefix(dot + 1);
  }
}

std::strong_ordering compare_identifier(const std::string& a, const std::string& b) {
  const bool a_numeric = is_digits(a);
  const bool b_numeric = is_digits(b);
  if (a_numeric && b_numeric) {
    // No leading zeros, so the longer number is the larger one.
    if (a.size() != b.size()) return a.size() <=> b.size();
    // At equal length the order of the characters is the order of the numbers. Comparing as text
    // also spares a conversion, so identifiers too long for 64 bits still compare correctly.
    return a.compare(b) <=> 0;
  }
  // A numeric identifier ranks below one with a letter or hyphen, whatever its value: "999" comes
  // before "a".
  if (a_numeric != b_numeric) return a_numeric ? std::strong_ordering::less : std::strong_ordering::greater;
  return a.compare(b) <=> 0;
}

}  // namespace

std::string SemanticVersion::to_string() const {
  std::string text = std::to_string(major) + '.' + std::to_string(minor) + '.' + std::to_string(patch);
  for (std::size_t index = 0; index < pre_release.size(); ++index) text += (index == 0 ? "-" : ".") + pre_release[index];
  if (!build.empty()) text += '+' + build;
  return text;
}

std::optional<SemanticVersion> parse_semantic_version(std::string_view text) {
  SemanticVersion version;
  // The build part is cut off before the search for '-', because it may contain hyphens itself: in
  // "1.0.0+a-b" there is no pre-release.
  const auto plus = text.find('+');
  if (plus != std::string_view::npos) {
    const std::string_view build = text.substr(plus + 1);
    // The split serves only as a check; the build is kept as one text, and its numeric identifiers
    // may have leading zeros.
    if (!read_identifiers(build, false)) return std::nullopt;
    version.build = std::string(build);
    text = text.substr(0, plus);
  }
  // The first hyphen ends the core numbers; later ones belong to the identifiers, so "1.0.0-a-b"
  // has the single identifier "a-b".
  const auto dash = text.find('-');
  if (dash != std::string_view::npos) {
    auto pre_release = read_identifiers(text.substr(dash + 1), true);
    if (!pre_release) return std::nullopt;
    version.pre_release = std::move(*pre_release);
    text = text.substr(0, dash);
  }
  std::uint64_t* parts[] = {&version.major, &version.minor, &version.patch};
  for (std::size_t index = 0; index < 3; ++index) {
    const auto dot = text.find('.');
    if ((index < 2) == (dot == std::string_view::npos)) return std::nullopt;
    auto number = read_number(text.substr(0, dot));
    if (!number) return std::nullopt;
    *parts[index] = *number;
    text = index < 2 ? text.substr(dot + 1) : std::string_view();
  }
  return version;
}

// The build takes no part, so two versions can compare equal here and still differ in their text.
std::strong_ordering compare_precedence(const SemanticVersion& a, const SemanticVersion& b) {
  if (auto order = a.major <=> b.major; order != 0) return order;
  if (auto order = a.minor <=> b.minor; order != 0) return order;
  if (auto order = a.patch <=> b.patch; order != 0) return order;
  if (a.pre_release.empty() != b.pre_release.empty()) {
    return a.pre_release.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  }
  const std::size_t shared = std::min(a.pre_release.size(), b.pre_release.size());
  for (std::size_t index = 0; index < shared; ++index) {
    if (auto order = compare_identifier(a.pre_release[index], b.pre_release[index]); order != 0) return order;
  }
  // With all shared identifiers equal the longer list ranks higher: "1.0.0-alpha" comes before
  // "1.0.0-alpha.1". Two releases both have empty lists and end up equal.
  return a.pre_release.size() <=> b.pre_release.size();
}

}  // namespace tarn
