/*
 * Starts a program with its own environment and process group, and gathers what it writes while a
 * test waits on it. The constructor spawns the child and starts three threads: two drain the
 * output pipes and one reaps the exit status. They share the texts, the exit code and the
 * end-of-output flag under one mutex and signal each change, which the timed waits listen for. The
 * exit and the end of the output arrive independently, so a caller that needs the full text waits
 * for both, as run_tool does.
 */
#include "desktop/support/child_process.hpp"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <stdexcept>

extern char** environ;

namespace tarn::testing {
namespace {

// The pointers lead into `texts`, which must outlive the list and stay unchanged until the spawn.
// The closing null is how the spawn call finds the end of argv and of the environment.
std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> list;
  for (auto& text : texts) list.push_back(text.data());
  list.push_back(nullptr);
  return list;
}

// Exit status 101 stays 101; an end by SIGKILL (9) becomes 137.
int decode(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

}  // namespace

std::map<std::string, std::string> own_environment() {
  std::map<std::string, std::string> environment;
  for (char** each = environ; *each; ++each) {
    std::string_view entry(*each);
    // Splits at the first '=', so "A=b=c" gives the name "A" and the value "b=c".
    const auto equals = entry.find('=');
    if (equals != std::string_view::npos) {
      environment.emplace(std::string(entry.substr(0, equals)), std::string(entry.substr(equals + 1)));
    }
  }
  return environment;
}

ChildProcess::ChildProcess(std::vector<std::string> argv, std::map<std::string, std::string> environment) {
  int out[2];
  int err[2];
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  std::vector<std::string> env_texts;
  for (const auto& [name, value] : environment) env_texts.push_back(name + "=" + value);
  auto args = pointers(argv);
  auto env = pointers(env_texts);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // Group 0 means a new group whose id is the child's own pid, which is what lets the destructor
  // signal `-pid_`.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_USEVFORK);
  posix_spawnattr_setpgroup(&attributes, 0);
  const int spawned = posix_spawnp(&pid_, args[0], &actions, &attributes, args.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  // The readers see the end of a pipe only when its last write end is closed, so the parent must
  // give up its copies.
  close(out[1]);
  close(err[1]);
  if (spawned != 0) {
    close(out[0]);
    close(err[0]);
    throw std::runtime_error("cannot start " + argv[0]);
  }
  output_reader_ = std::thread([this, fd = out[0]] { read_into(fd, output_); });
  error_reader_ = std::thread([this, fd = err[0]] { read_into(fd, errors_); });
  waiter_ = std::thread([this] {
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    {
      std::lock_guard lock(mutex_);
      exit_code_ = decode(status);
    }
    changed_.notify_all();
  });
}

ChildProcess::~ChildProcess() {
  // The whole group: a wrapper's children (the program itself, a bus) too.
  kill(-pid_, SIGKILL);
  // Joined after the kill, since the threads block until the child has ended and its pipes are
  // closed.
  waiter_.join();
  output_reader_.join();
  error_reader_.join();
}

void ChildProcess::read_into(int fd, std::string& into) {
  char buffer[4096];
  for (;;) {
    const ssize_t size = read(fd, buffer, sizeof buffer);
    if (size < 0 && errno == EINTR) continue;
    if (size <= 0) break;
    {
      // Locked only for the append, not during the blocking read, so waits and output() can go on
      // meanwhile.
      std::lock_guard lock(mutex_);
      into.append(buffer, static_cast<std::size_t>(size));
    }
    changed_.notify_all();
  }
  close(fd);
  {
    std::lock_guard lock(mutex_);
    if (&into == &output_) output_closed_ = true;
  }
  changed_.notify_all();
}

bool ChildProcess::wait_for_output(std::string_view text, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  // Searches all output so far, so text printed before the call counts at once.
  changed_.wait_for(lock, timeout, [&] { return output_.find(text) != std::string::npos || output_closed_; });
  return output_.find(text) != std::string::npos;
}

std::optional<int> ChildProcess::wait_exit(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, timeout, [&] { return exit_code_.has_value(); });
  return exit_code_;
}

bool ChildProcess::wait_output_end(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return output_closed_; });
}

std::string ChildProcess::output() const {
  std::lock_guard lock(mutex_);
  return output_;
}

std::string ChildProcess::errors() const {
  std::lock_guard lock(mutex_);
  return errors_;
}

std::string run_tool(std::vector<std::string> argv, std::map<std::string, std::string> environment) {
  ChildProcess tool(std::move(argv), std::move(environment));
  if (!tool.wait_exit(std::chrono::seconds(30)) || !tool.wait_output_end(std::chrono::seconds(30))) {
    throw std::runtime_error("a tool did not end");
  }
  return tool.output();
}

}  // namespace tarn::testing
