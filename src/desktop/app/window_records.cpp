/*
 * Builds the text the window's commands answer with: each `*_json` function fills one string
 * through a `json::Writer` and returns it. Fields come out in the order of the calls, so moving a
 * statement changes the answer's key order. An absent optional still writes null, because a key
 * already written needs a value after it. `device_views` prepares the device list for a status,
 * and `release_date_text` gives the update record its date.
 */
#include "desktop/app/window_records.hpp"

#include <cstdlib>
#include <iterator>

#include <fmt/format.h>

#include "common/json_write.hpp"

namespace tarn::desktop {
namespace {

void write_optional(json::Writer& out, const std::optional<std::string>& text) {
  if (text) {
    out.string(*text);
  } else {
    out.null();
  }
}

void write_device(json::Writer& out, const DeviceView& device) {
  out.begin_object();
  out.key("id").string(device.id);
  out.key("name").string(device.name);
  out.key("paired_at").unsigned_integer(device.paired_at);
  out.key("last_seen");
  // Absent and zero stay distinct: a device with no recorded time gives null, while a stored 0 is
  // written as 0.
  if (device.last_seen) {
    out.unsigned_integer(*device.last_seen);
  } else {
    out.null();
  }
  out.end_object();
}

// Nine digits with the trailing zeros dropped, at least one kept.
std::string fraction_text(long long nanoseconds) {
  // The zeros on the left hold the place value: 5,000,000 becomes "005000000" and then "005",
  // while 0 ends as "0".
  std::string digits = fmt::format("{:09}", nanoseconds);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  return digits;
}

}  // namespace

std::vector<DeviceView> device_views(const std::vector<server::Device>& devices) {
  std::vector<DeviceView> views;
  views.reserve(devices.size());
  for (const auto& device : devices) {
    views.push_back(DeviceView{device.id, device.name, device.paired_at, device.last_seen});
  }
  return views;
}

std::string release_date_text(const ReleaseDate& date) {
  using namespace std::chrono;
  // The shift comes before the split into day and time, so the offset can change the date:
  // 2025-06-01 23:30:00 at +3600 gives "2025-06-02 0:30:00.0 +01:00:00".
  const auto local = date.instant + date.offset;
  // `floor` rounds towards the past, so the time of day stays between 0 and 24 hours even before
  // 1970.
  const auto day = floor<days>(local);
  const year_month_day ymd(day);
  const hh_mm_ss<seconds> time(local - day);

  const int year = static_cast<int>(ymd.year());
  // The sign is written apart because a width of four would count it: year -5 gives "-0005", not
  // "-005".
  std::string text = year < 0 ? fmt::format("-{:04}", -year) : fmt::format("{:04}", year);
  fmt::format_to(std::back_inserter(text), "-{:02}-{:02} {}:{:02}:{:02}.{}", static_cast<unsigned>(ymd.month()),
                 static_cast<unsigned>(ymd.day()), time.hours().count(), time.minutes().count(),
                 time.seconds().count(), fraction_text(date.nanosecond % 1'000'000'000));

  const long long offset = date.offset.count();
  // The sign is taken off before the divisions, which would otherwise give negative parts: -12600
  // has magnitude 12600 and gives "-03:30:00".
  const long long magnitude = std::llabs(offset);
  fmt::format_to(std::back_inserter(text), " {}{:02}:{:02}:{:02}", offset < 0 ? '-' : '+', magnitude / 3600,
                 magnitude / 60 % 60, magnitude % 60);
  return text;
}

std::string status_json(const Status& status) {
  std::string text;
  json::Writer out(text);
  out.begin_object();
  out.key("version").string(status.version);
  out.key("ios_url").null();
  out.key("updates_live").boolean(status.updates_live);
  out.key("url").string(status.url);
  out.key("league").string(status.league_connected ? "connected" : "waiting");
  out.key("game_version");
  write_optional(out, status.game_version);
  out.key("region");
  write_optional(out, status.region);
  out.key("phase").string(status.phase);
  out.key("devices").begin_array();
  for (const auto& device : status.devices) write_device(out, device);
  out.end_array();
  out.key("sessions").unsigned_integer(status.sessions);
  out.key("pairing");
  write_pairing_view(out, status.pairing);
  out.end_object();
  return text;
}

std::string pairing_json(const Pairing& pairing) {
  std::string text;
  json::Writer out(text);
  out.begin_object();
  out.key("code").string(pairing.code);
  out.key("url").string(pairing.url);
  out.key("seconds_left").unsigned_integer(pairing.seconds_left);
  out.key("qr_svg").string(pairing.qr_svg);
  out.end_object();
  return text;
}

std::string update_info_json(const UpdateInfo& info) {
  std::string text;
  json::Writer out(text);
  out.begin_object();
  out.key("version").string(info.version);
  out.key("notes");
  write_optional(out, info.notes);
  out.key("date");
  if (info.date) {
    out.string(release_date_text(*info.date));
  } else {
    out.null();
  }
  out.end_object();
  return text;
}

}  // namespace tarn::desktop
