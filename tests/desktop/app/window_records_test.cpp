/*
 * Checks how window records become text and views: release dates, update and pairing JSON, device
 * views and phase names. Each test builds its input by hand and compares the result with literals,
 * so key order, nulls and digit trimming are all fixed here. The tests share no state and can run
 * in any order.
 */
#include "desktop/app/window_records.hpp"

#include <chrono>
#include <string>

#include <gtest/gtest.h>

namespace tarn::desktop {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

TEST(WindowRecords, ReleaseDatesInTheirOwnOffset) {
  // Builds a UTC instant with the fraction held apart from the whole seconds, as a nanosecond
  // count: 250ms is passed as 250000000.
  const auto at = [](int y, unsigned m, unsigned d, hours h, minutes mi, seconds s, nanoseconds ns) {
    return ReleaseDate{sys_days(year{y} / month{m} / day{d}) + h + mi + s, static_cast<std::uint32_t>(ns.count())};
  };
  // Only the offset changes, never the instant. Midnight UTC on 1 March 2025 at -30 s must
  // therefore print as 23:59:30 on 28 February.
  const auto in_zone = [](ReleaseDate date, seconds offset) {
    date.offset = offset;
    return date;
  };
  // The text leaves the hour unpadded, trims trailing zeros from the fraction but keeps one digit
  // (120us gives .00012, zero gives .0), and puts a single sign before the whole offset.
  const struct {
    ReleaseDate date;
    std::string text;
  } cases[] = {
      {in_zone(at(2025, 6, 1, 9h, 5min, 0s, 0ns), 0s), "2025-06-01 9:05:00.0 +00:00:00"},
      // 18:30:15.25 at +02:00 is 16:30:15.25 UTC.
      {in_zone(at(2025, 6, 1, 16h, 30min, 15s, 250ms), 2h), "2025-06-01 18:30:15.25 +02:00:00"},
      {in_zone(at(2024, 12, 31, 23h, 59min, 59s, 999999999ns), 0s), "2024-12-31 23:59:59.999999999 +00:00:00"},
      // The offset moves the date too.
      {in_zone(at(2025, 1, 1, 2h, 0min, 0s, 1ns), -(5h + 30min)), "2024-12-31 20:30:00.000000001 -05:30:00"},
      {in_zone(at(2025, 3, 1, 0h, 0min, 0s, 120us), 14h + 45min + 30s), "2025-03-01 14:45:30.00012 +14:45:30"},
      {in_zone(at(2025, 3, 1, 0h, 0min, 0s, 0ns), -30s), "2025-02-28 23:59:30.0 -00:00:30"},
      {in_zone(at(999, 7, 4, 10h, 0min, 0s, 100ms), 0s), "0999-07-04 10:00:00.1 +00:00:00"},
      {in_zone(at(-44, 3, 15, 12h, 0min, 0s, 0ns), 0s), "-0044-03-15 12:00:00.0 +00:00:00"},
  };
  for (const auto& c : cases) EXPECT_EQ(release_date_text(c.date), c.text);
}

TEST(WindowRecords, UpdateInfoKeepsItsKeysWithNulls) {
  EXPECT_EQ(update_info_json({"0.1.2", std::nullopt, std::nullopt}), R"({"version":"0.1.2","notes":null,"date":null})");
  // The date is given without fraction or offset, so the expected ".0 +00:00:00" also depends on
  // both defaulting to zero.
  EXPECT_EQ(update_info_json({"1.0.0", "fixes\n\"quoted\"", ReleaseDate{sys_days(2025y / 6 / 1) + 9h + 5min}}),
            R"({"version":"1.0.0","notes":"fixes\n\"quoted\"","date":"2025-06-01 9:05:00.0 +00:00:00"})");
}

TEST(WindowRecords, PairingAndDeviceViewsInTheirOrder) {
  EXPECT_EQ(pairing_json({"123456", "http://10.0.0.2:53340/#pair=123456", 120, "<svg/>"}),
            R"({"code":"123456","url":"http://10.0.0.2:53340/#pair=123456","seconds_left":120,"qr_svg":"<svg/>"})");
  server::Device device;
  device.id = "0011223344556677";
  device.name = "Phone";
  device.public_key[0] = 9;
  device.paired_at = 1700000000;
  const auto views = device_views({device});
  ASSERT_EQ(views.size(), 1u);
  EXPECT_EQ(views[0].id, device.id);
  EXPECT_EQ(views[0].name, "Phone");
  EXPECT_EQ(views[0].paired_at, 1700000000u);
  // A device never given a last_seen must show it as absent, not as zero.
  EXPECT_FALSE(views[0].last_seen.has_value());
}

TEST(WindowRecords, PhaseNamesByPosition) {
  const char* names[] = {"None",           "Lobby",     "Matchmaking",     "CheckedIntoTournament", "ReadyCheck",
                         "ChampSelect",    "GameStart", "FailedToLaunch",  "InProgress",            "Reconnect",
                         "WaitingForStats", "PreEndOfGame", "EndOfGame", "TerminatedInError",     "Unknown"};
  // The cast ties each name to the enumerator's number, so a phase inserted in the middle shifts
  // every later name and fails here.
  for (int at = 0; at < 15; ++at) EXPECT_EQ(phase_name(static_cast<core::Phase>(at)), names[at]) << at;
}

}  // namespace
}  // namespace tarn::desktop
