// A program started for a test: its output collected line by line as it
// comes, waits on lines and on its exit with a time limit, and the whole
// process group ended when the test is done with it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace tarn::testing {

class ChildProcess {
 public:
  // `environment` replaces the test's own; the child leads a process group
  // of its own.
  ChildProcess(std::vector<std::string> argv, std::map<std::string, std::string> environment);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  int pid() const { return pid_; }

  // Waits until standard output holds `text`; false when the time is up or
  // the program has ended without it.
  bool wait_for_output(std::string_view text, std::chrono::milliseconds timeout);
  // The exit code (128 + signal for a signal), once it has ended.
  std::optional<int> wait_exit(std::chrono::milliseconds timeout);

  // Waits until the program and everything it started have closed its
  // standard output.
  bool wait_output_end(std::chrono::milliseconds timeout);

  std::string output() const;
  std::string errors() const;

 private:
  void read_into(int fd, std::string& into);

  int pid_ = -1;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::string output_;
  std::string errors_;
  std::optional<int> exit_code_;
  bool output_closed_ = false;
  std::thread output_reader_;
  std::thread error_reader_;
  std::thread waiter_;
};

// Runs a program to its end and gives its standard output (tools such as
// xdotool and xprop).
std::string run_tool(std::vector<std::string> argv, std::map<std::string, std::string> environment);

// The test's own environment.
std::map<std::string, std::string> own_environment();

}  // namespace tarn::testing
