// What the build fixes in the program: its version, where the build puts the
// device web application, and whether the test hooks are built in. CMake
// writes the definitions (build_info.cpp.in).
#pragma once

#include <filesystem>
#include <string_view>

namespace tarn::desktop {

// The program's version, from the project's one version line.
std::string_view program_version();

// The build's own output folder of the device web application.
std::filesystem::path built_web_directory();

// Whether this build has the test hooks (the control socket, a chosen port).
bool test_hooks_built();

}  // namespace tarn::desktop
