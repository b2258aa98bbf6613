// The name a device is shown under.
#pragma once

#include <string>
#include <string_view>

namespace tarn::server {

// Drops control characters (C0, DEL, C1), keeps the first 64 characters,
// trims Unicode white space from both ends; "Device" when nothing is left.
// Invalid UTF-8 becomes U+FFFD first.
std::string clean_device_name(std::string_view name);

}  // namespace tarn::server
