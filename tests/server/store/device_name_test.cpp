// Cleaning the names devices announce.
#include "server/store/device_name.hpp"

#include <gtest/gtest.h>

namespace tarn::server {
namespace {

// Runs clean_device_name over a table of raw and expected strings, covering trimming, dropped
// controls, the 64-character limit and the fallback to "Device".
TEST(DeviceName, Cleaning) {
  struct Case {
    const char* name;
    std::string raw;
    std::string cleaned;
  };
  // The inner-controls case pins the order of steps: 67 raw characters lose two controls, leaving
  // 65, and the cut then drops the c. Cutting first would keep only 61 of the 63 b's.
  const Case cases[] = {
      {"plain", "Pixel 8", "Pixel 8"},
      {"70 visible characters keep 64", std::string(70, 'x'), std::string(64, 'x')},
      {"64 counted in characters", std::string(70, 'a') + "", std::string(64, 'a')},
      {"multi-byte characters count once", [] { std::string s; for (int i = 0; i < 70; ++i) s += "\xc3\xa9"; return s; }(),
       [] { std::string s; for (int i = 0; i < 64; ++i) s += "\xc3\xa9"; return s; }()},
      {"spaces and controls only", "  \x01\x7f \t", "Device"},
      {"empty", "", "Device"},
      {"two spaces, Phone and a line break", "  Phone\n", "Phone"},
      {"C1 control dropped", "Ph\xc2\x85one", "Phone"},
      {"inner controls dropped before the cut", "A\x01\x02" + std::string(63, 'b') + "c", "A" + std::string(63, 'b')},
      {"no-break space trimmed", "\xc2\xa0Tab\xe3\x80\x80", "Tab"},
      {"invalid UTF-8 replaced", "Bad\xff", "Bad\xef\xbf\xbd"},
      {"white space kept inside", "My  Phone", "My  Phone"},
  };
  for (const Case& c : cases) EXPECT_EQ(clean_device_name(c.raw), c.cleaned) << c.name;
}

}  // namespace
}  // namespace tarn::server
