// The operating system's process table, as much of it as client discovery
// needs. One implementation per platform (process_table_linux.cpp, ...).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tarn::lcu {

// One running process, as listed without its command line.
struct ProcessEntry {
  std::uint32_t pid = 0;
  // File name of the process's executable, as UTF-8 text.
  std::string name;

  friend bool operator==(const ProcessEntry&, const ProcessEntry&) = default;
};

// What one process tells on a closer look.
struct ProcessDetails {
  // Command-line arguments as the platform splits them, program path first,
  // each made UTF-8 text (invalid parts become U+FFFD). Empty when the command
  // line cannot be read.
  std::vector<std::string> arguments;
  // Path of the process's executable, when the platform tells it.
  std::optional<std::filesystem::path> executable;
};

// Every process whose name can be read, in the order the platform yields them.
std::vector<ProcessEntry> list_processes();

// The arguments and executable of one process; empty when it no longer runs.
std::optional<ProcessDetails> query_process(std::uint32_t pid);

}  // namespace tarn::lcu
