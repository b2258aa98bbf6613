/*
 * Checks how a release feed's answer becomes the update information handed on as JSON, working on
 * strings alone with no server. A record's RFC 3339 date is rewritten into another text form, its
 * version is parsed as a semantic version, and its package is taken from the entry for the asked
 * platform or from the top level. A record that breaks one of these rules is refused with a text
 * that names the problem. The JSON written at the end is compared as exact text, so key order,
 * nulls and escapes count.
 */
#include "desktop/app/update/release.hpp"

#include <gtest/gtest.h>

namespace tarn::desktop::update {
namespace {

TEST(DateText, WritesTheWindowsForm) {
  struct Case {
    const char* rfc3339;
    const char* text;
  };
  // The hour loses its leading zero (09 becomes 9), while minutes and seconds keep theirs. The
  // fraction loses trailing zeros but keeps at least one digit: .250 becomes .25, and no fraction
  // becomes .0. The offset gains seconds, and -00:00 comes out as +00:00:00. Small "t" and "z" are
  // accepted.
  const Case cases[] = {
      {"2025-06-01T09:05:00Z", "2025-06-01 9:05:00.0 +00:00:00"},
      {"2025-06-01T18:30:15.250+02:00", "2025-06-01 18:30:15.25 +02:00:00"},
      {"2024-02-29T00:00:00.000000001-05:30", "2024-02-29 0:00:00.000000001 -05:30:00"},
      {"2024-12-31t23:59:59.5z", "2024-12-31 23:59:59.5 +00:00:00"},
      {"2024-01-01T10:00:00-00:00", "2024-01-01 10:00:00.0 +00:00:00"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(date_text_from_rfc3339(c.rfc3339), std::optional<std::string>(c.text)) << c.rfc3339;
  }
  // Several of these sit just past a limit: 2023 has no 29 February, hour 24 is out of range, ten
  // fraction digits are refused where nine pass above, and the offset's hour needs two digits.
  for (const char* text : {"", "2025-06-01", "2025-06-01T09:05:00", "2025-13-01T00:00:00Z", "2023-02-29T00:00:00Z",
                           "2025-06-01T24:00:00Z", "2025-06-01T09:05:00.Z", "2025-06-01T09:05:00.1234567890Z",
                           "2025-06-01T09:05:00+2:00", "2025-06-01T09:05:00Zjunk", "June 1st"}) {
    EXPECT_FALSE(date_text_from_rfc3339(text)) << text;
  }
}

TEST(ReleaseRecord, ReadsThePlatformsAndTheTopLevelForms) {
  // The two platforms carry different addresses and signatures, so picking the wrong entry would
  // show.
  const auto per_platform = read_release_record(
      R"({"version":"0.1.2","notes":"Fixes","pub_date":"2025-06-01T09:05:00Z","platforms":{
          "windows-x86_64":{"url":"https://w/p.exe","signature":"c2ln"},
          "linux-x86_64":{"url":"https://l/p.run","signature":"bGlu"}}})",
      "linux-x86_64");
  ASSERT_TRUE(per_platform) << per_platform.error();
  EXPECT_EQ(per_platform->version, "0.1.2");
  EXPECT_EQ(per_platform->notes, "Fixes");
  EXPECT_EQ(per_platform->date, "2025-06-01 9:05:00.0 +00:00:00");
  EXPECT_EQ(per_platform->url, "https://l/p.run");
  EXPECT_EQ(per_platform->signature, "bGlu");

  // Without "platforms" the package comes from the top level. Null notes and an absent date both
  // read as no value.
  const auto top_level =
      read_release_record(R"({"version":"1.0.0-rc.1","notes":null,"url":"https://x/p","signature":"s"})", "linux-x86_64");
  ASSERT_TRUE(top_level) << top_level.error();
  EXPECT_EQ(top_level->notes, std::nullopt);
  EXPECT_EQ(top_level->date, std::nullopt);
  // The pre-release part is split at its dots, so "rc.1" gives "rc" and "1".
  EXPECT_EQ(top_level->semver.pre_release, (std::vector<std::string>{"rc", "1"}));
}

TEST(ReleaseRecord, RefusesUnreadableRecords) {
  struct Case {
    const char* body;
    const char* error;
  };
  // Where the expected text ends in a colon and a space, the detail after it is left open.
  const Case cases[] = {
      {"", "invalid release record: "},
      {"[]", "invalid release record: not an object"},
      {R"({"url":"u","signature":"s"})", "invalid release record: missing \"version\""},
      {R"({"version":"1.2","url":"u","signature":"s"})", "invalid release record: \"1.2\" is not a semantic version"},
      {R"({"version":"1.2.3","notes":5,"url":"u","signature":"s"})", "invalid release record: \"notes\" is not a string"},
      {R"({"version":"1.2.3","pub_date":"yesterday","url":"u","signature":"s"})",
       "invalid release record: \"yesterday\" is not an RFC 3339 date-time"},
      {R"({"version":"1.2.3","signature":"s"})", "invalid release record: missing \"url\""},
      {R"({"version":"1.2.3","platforms":{"windows-x86_64":{"url":"u","signature":"s"}}})",
       "invalid release record: no package for linux-x86_64"},
      {R"({"version":"1.2.3","platforms":{"linux-x86_64":{"url":"u"}}})",
       "invalid release record: missing \"signature\" for linux-x86_64"},
      {R"({"version":"1.2.3","platforms":[]})", "invalid release record: \"platforms\" is not an object"},
  };
  for (const Case& c : cases) {
    const auto release = read_release_record(c.body, "linux-x86_64");
    ASSERT_FALSE(release) << c.body;
    // Compares as many characters as the case gives, so a longer message still passes.
    EXPECT_EQ(release.error().substr(0, std::string_view(c.error).size()), c.error) << release.error();
  }
}

TEST(UpdateInfoJson, WritesAllThreeKeysInOrder) {
  UpdateInfo info;
  info.version = "0.1.2";
  // Unset fields are written as null, not left out, so a reader finds the same three keys each
  // time.
  EXPECT_EQ(update_info_json(info), R"({"version":"0.1.2","notes":null,"date":null})");
  info.notes = "Line \"one\"\n";
  info.date = "2025-06-01 9:05:00.0 +00:00:00";
  EXPECT_EQ(update_info_json(info),
            R"({"version":"0.1.2","notes":"Line \"one\"\n","date":"2025-06-01 9:05:00.0 +00:00:00"})");
  // No update is the bare JSON value null, not an object with empty fields.
  EXPECT_EQ(update_answer_json(std::nullopt), "null");
  EXPECT_EQ(update_answer_json(info), update_info_json(info));
}

}  // namespace
}  // namespace tarn::desktop::update
