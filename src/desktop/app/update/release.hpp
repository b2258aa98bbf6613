// The release feed's record of one release, and the window's view of it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "common/semantic_version.hpp"

namespace tarn::desktop::update {

// A release as the feed describes it, with the package of one platform.
// Its constructor keeps it from being built from a lone text, so that a
// Result of a Release and an error text never takes one for the other.
struct Release {
  Release() = default;
  std::string version;  // as the feed writes it
  SemanticVersion semver;
  std::optional<std::string> notes;
  std::optional<std::string> date;  // the publication date-time in the date text form
  std::string url;                  // the package
  std::string signature;            // minisign signature, base64 of the signature file
};

// Reads a release record: "version", optional "notes" and "pub_date" (RFC
// 3339), and "url" and "signature" either under "platforms" by
// `platform_key` ("linux-x86_64") or, without "platforms", at the top level.
// Errors are texts such as "invalid release record: missing \"version\"".
Result<Release, std::string> read_release_record(std::string_view body, std::string_view platform_key);

// An RFC 3339 date-time ("2025-06-01T09:05:00Z") in the date text form the
// window shows ("2025-06-01 9:05:00.0 +00:00:00"); nothing when it is not one.
std::optional<std::string> date_text_from_rfc3339(std::string_view text);

// What the window learns of a newer release.
struct UpdateInfo {
  UpdateInfo() = default;  // not from a lone text, as Release
  std::string version;
  std::optional<std::string> notes;
  std::optional<std::string> date;
};

UpdateInfo update_info_of(const Release& release);

// {"version":..,"notes":..,"date":..}: all three keys, in this order, null
// for what the release lacks.
std::string update_info_json(const UpdateInfo& info);

// The answer of the window command check_update: null or the UpdateInfo.
std::string update_answer_json(const std::optional<UpdateInfo>& info);

}  // namespace tarn::desktop::update
