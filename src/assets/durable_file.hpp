// Writing a whole file and pushing it to the disk before returning, so that a
// rename that follows never exposes a file whose bytes are not yet stored.
// One implementation per platform (durable_file_linux.cpp, ...).
#pragma once

#include <filesystem>
#include <string_view>
#include <system_error>

namespace tarn::assets {

// Creates or truncates `path`, writes all of `bytes` and flushes them to the
// storage device.
std::error_code write_file_durably(const std::filesystem::path& path, std::string_view bytes);

// Moves `from` over `to` in one step, so that `to` is either the old file or
// the new one, and pushes the move to the storage device.
std::error_code replace_file_durably(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace tarn::assets
