// Release records read from the feed's JSON, RFC 3339 dates turned into the
// window's date text, and UpdateInfo written as JSON.
#include "desktop/app/update/release.hpp"

#include <array>
#include <cstdint>

#include <fmt/format.h>

#include "common/json.hpp"
#include "common/json_write.hpp"

namespace tarn::desktop::update {
namespace {

// Turns a feed's JSON text into a Release and a Release into the JSON the window receives. Reading
// goes from the version to the optional texts and then to the package, found under the platform's
// key or at the top level; the first problem ends it with an error text. The small readers return
// an optional error, so an empty result means success and the value arrives through the out
// parameter. Dates are checked and rewritten while reading, so the later steps just copy them.
constexpr std::size_t kMaxRecordDepth = 16;

std::string invalid(std::string_view why) { return fmt::format("invalid release record: {}", why); }

// Reads a text member into `out`: absent and null leave it empty; anything
// but a string is the error returned.
std::optional<std::string> read_optional_text(const json::Value& object, const char* key,
                                              std::optional<std::string>& out) {
  const auto found = object.find(key);
  if (found == object.end() || found->is_null()) return std::nullopt;
  if (!found->is_string()) return invalid(fmt::format("\"{}\" is not a string", key));
  out = found->get<std::string>();
  return std::nullopt;
}

// As read_optional_text, and a missing text is an error too.
std::optional<std::string> read_text(const json::Value& object, const char* key, std::string_view where,
                                     std::string& out) {
  std::optional<std::string> value;
  if (auto error = read_optional_text(object, key, value)) return error;
  // `where` completes the message: with " for linux-x86_64" a missing url reads: missing "url" for
  // linux-x86_64.
  if (!value) return invalid(fmt::format("missing \"{}\"{}", key, where));
  out = std::move(*value);
  return std::nullopt;
}

// Reads exactly `count` digits at `position`.
std::optional<int> digits(std::string_view text, std::size_t position, std::size_t count) {
  // A text that is too short gives nothing instead of being read past its end, so callers may ask
  // for fields before they check the length.
  if (position + count > text.size()) return std::nullopt;
  int value = 0;
  for (std::size_t index = position; index < position + count; ++index) {
    if (text[index] < '0' || text[index] > '9') return std::nullopt;
    value = value * 10 + (text[index] - '0');
  }
  return value;
}

// 2024 and 2000 are leap years, 1900 is not.
bool is_leap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int days_in(int year, int month) {
  constexpr std::array<int, 12> kDays{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month must be 1 to 12, as it indexes the table; the caller checks that first.
  return month == 2 && is_leap(year) ? 29 : kDays[static_cast<std::size_t>(month - 1)];
}

}  // namespace

// Works on fixed positions up to the seconds, then on an optional fraction and the zone.
// "2024-02-29T09:05:00.250+02:00" becomes "2024-02-29 9:05:00.25 +02:00:00"; the time is not
// converted to another zone.
std::optional<std::string> date_text_from_rfc3339(std::string_view text) {
  // YYYY-MM-DDTHH:MM:SS[.fraction](Z|+HH:MM|-HH:MM)
  const auto year = digits(text, 0, 4), month = digits(text, 5, 2), day = digits(text, 8, 2);
  const auto hour = digits(text, 11, 2), minute = digits(text, 14, 2), second = digits(text, 17, 2);
  // The digit fields are tested before the separators: once the seconds at 17 and 18 were read,
  // the text has at least 19 characters and the indexing here stays in range.
  if (!year || !month || !day || !hour || !minute || !second || text[4] != '-' || text[7] != '-' ||
      (text[10] != 'T' && text[10] != 't' && text[10] != ' ') || text[13] != ':' || text[16] != ':') {
    return std::nullopt;
  }
  // The month is checked before days_in uses it. A leap second written as 60 is refused.
  if (*month < 1 || *month > 12 || *day < 1 || *day > days_in(*year, *month) || *hour > 23 || *minute > 59 ||
      *second > 59) {
    return std::nullopt;
  }
  std::size_t position = 19;
  std::string fraction;
  if (position < text.size() && text[position] == '.') {
    ++position;
    while (position < text.size() && text[position] >= '0' && text[position] <= '9') fraction += text[position++];
    // A point needs one to nine digits after it, that is, down to nanoseconds.
    if (fraction.empty() || fraction.size() > 9) return std::nullopt;
  }
  // Padding to nine digits and then dropping trailing zeros leaves at least one digit: "250"
  // becomes "25", and a missing fraction becomes "0".
  fraction.resize(9, '0');
  while (fraction.size() > 1 && fraction.back() == '0') fraction.pop_back();

  const std::string_view zone = text.substr(position);
  char sign = '+';
  int offset_hours = 0, offset_minutes = 0;
  if (zone != "Z" && zone != "z") {
    // For a short zone digits returns nothing, and the size test comes first in the condition, so
    // zone[0] and zone[3] are read just when there are six characters. "+0200" is refused for lack
    // of a colon.
    const auto zone_hours = digits(zone, 1, 2), zone_minutes = digits(zone, 4, 2);
    if (zone.size() != 6 || (zone[0] != '+' && zone[0] != '-') || zone[3] != ':' || !zone_hours || !zone_minutes ||
        *zone_hours > 23 || *zone_minutes > 59) {
      return std::nullopt;
    }
    offset_hours = *zone_hours;
    offset_minutes = *zone_minutes;
    // "-00:00" is an offset of zero: no part of it is negative.
    if (zone[0] == '-' && (offset_hours != 0 || offset_minutes != 0)) sign = '-';
  }
  // The hour has no leading zero, unlike the other fields: 09 is written as 9. The offset's
  // seconds are always 00.
  return fmt::format("{:04}-{:02}-{:02} {}:{:02}:{:02}.{} {}{:02}:{:02}:00", *year, *month, *day, *hour, *minute,
                     *second, fraction, sign, offset_hours, offset_minutes);
}

Result<Release, std::string> read_release_record(std::string_view body, std::string_view platform_key) {
  json::ReadOptions options;
  options.max_depth = kMaxRecordDepth;
  auto parsed = json::parse(body, options);
  if (!parsed) return invalid(parsed.error().reason);
  const json::Value& record = *parsed;
  if (!record.is_object()) return invalid("not an object");

  Release release;
  if (auto error = read_text(record, "version", "", release.version)) return std::move(*error);
  // The version is kept twice: the feed's own text for display and the parsed form in semver.
  auto semver = parse_semantic_version(release.version);
  if (!semver) return invalid(fmt::format("\"{}\" is not a semantic version", release.version));
  release.semver = std::move(*semver);

  if (auto error = read_optional_text(record, "notes", release.notes)) return std::move(*error);
  std::optional<std::string> pub_date;
  if (auto error = read_optional_text(record, "pub_date", pub_date)) return std::move(*error);
  if (pub_date) {
    // A date that is present but unreadable refuses the whole record instead of being left out.
    release.date = date_text_from_rfc3339(*pub_date);
    if (!release.date) return invalid(fmt::format("\"{}\" is not an RFC 3339 date-time", *pub_date));
  }

  // Points into the parsed document, which stays alive until the function returns. It starts at
  // the record itself, for feeds without "platforms".
  const json::Value* package = &record;
  std::string where;
  // Once "platforms" is present it must hold this platform: a url at the top level is not used as
  // a fallback, and a null "platforms" is an error.
  if (const auto platforms = record.find("platforms"); platforms != record.end()) {
    if (!platforms->is_object()) return invalid("\"platforms\" is not an object");
    const auto entry = platforms->find(std::string(platform_key));
    if (entry == platforms->end()) return invalid(fmt::format("no package for {}", platform_key));
    if (!entry->is_object()) return invalid(fmt::format("the package for {} is not an object", platform_key));
    package = &*entry;
    where = fmt::format(" for {}", platform_key);
  }
  if (auto error = read_text(*package, "url", where, release.url)) return std::move(*error);
  if (auto error = read_text(*package, "signature", where, release.signature)) return std::move(*error);
  return release;
}

// Leaves out the package's url and signature, so they do not reach the window.
UpdateInfo update_info_of(const Release& release) {
  UpdateInfo info;
  info.version = release.version;
  info.notes = release.notes;
  info.date = release.date;
  return info;
}

std::string update_info_json(const UpdateInfo& info) {
  std::string out;
  json::Writer writer(out);
  writer.begin_object().key("version").string(info.version).key("notes");
  // A missing text is written as null rather than skipped, so the key is there either way; an
  // empty text stays an empty string.
  if (info.notes) writer.string(*info.notes); else writer.null();
  writer.key("date");
  if (info.date) writer.string(*info.date); else writer.null();
  writer.end_object();
  return out;
}

std::string update_answer_json(const std::optional<UpdateInfo>& info) {
  return info ? update_info_json(*info) : std::string("null");
}

}  // namespace tarn::desktop::update
