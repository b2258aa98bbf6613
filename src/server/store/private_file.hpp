// File operations for files that hold secrets: readable by the current user
// only, and replaced whole so that a crash leaves the old or the new file.
// One implementation per platform (private_file_linux.cpp, ...).
#pragma once

#include <filesystem>
#include <string_view>
#include <system_error>

namespace tarn::server {

// Creates the directory and any missing ancestors; new ones are accessible to
// the current user only. Existing directories are left as they are.
std::error_code create_private_directories(const std::filesystem::path& directory);

// Creates or truncates the file, readable and writable by the current user
// only, writes `contents` and flushes them to the disk.
std::error_code write_private_file(const std::filesystem::path& path, std::string_view contents);

// Moves `from` over `to` in one step and makes the move durable.
std::error_code replace_file(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace tarn::server
