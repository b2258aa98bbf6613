// The platform's side of installing a verified package: which file name it
// gets, writing it where only this user can reach it, and starting it
// without a shell. Nothing the feed says chooses a path or a command.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include "common/result.hpp"

namespace tarn::desktop::update {

// Why a platform step failed, in words ("starting the installer: Permission denied").
// Not constructible from a text, so that a Result of a text or a path and
// this error never takes one for the other.
struct PlatformError {
  PlatformError() = default;
  static PlatformError because(std::string why) {
    PlatformError error;
    error.text = std::move(why);
    return error;
  }
  std::string text;
};

// The operating system and architecture the feed is asked for ("linux",
// "windows"; "x86_64").
std::string_view update_target();
std::string_view update_arch();

// The fixed file name for a package of this kind: "tarn-installer" with the
// extension its content allows on this platform; refused when the content is
// no installer this platform starts.
Result<std::string, PlatformError> installer_file_name(std::string_view package);

// Writes the package into a new directory under `root` that only this user
// can enter, as a new file named `file_name`; the path of the file.
Result<std::filesystem::path, PlatformError> write_package(const std::filesystem::path& root, std::string_view package,
                                                         const std::string& file_name);

// Starts the installer at `file` in the install mode ("passive", "quiet" or
// "basicUi") and returns without waiting for it.
Result<void, PlatformError> start_installer(const std::filesystem::path& file, std::string_view install_mode);

}  // namespace tarn::desktop::update
