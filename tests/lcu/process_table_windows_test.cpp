// The process table on Windows, read while a child started by the test runs
// under the League client's name with a known command line.
#include <windows.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/text.hpp"
#include "lcu/process_table.hpp"
#include "support/temp_directory.hpp"

namespace tarn::lcu {
namespace {

namespace fs = std::filesystem;

std::wstring wide(std::string_view text) {
  const std::u16string units = to_utf16(text);
  return {units.begin(), units.end()};
}

// One argument quoted so that the platform's splitter gives it back as it is:
// backslashes are doubled only before a quote or the closing quote.
std::wstring quote_argument(const std::wstring& argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) return argument;
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    quoted.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted.push_back(c);
  }
  quoted.append(2 * backslashes, L'\\');
  quoted.push_back(L'"');
  return quoted;
}

fs::path idle_program() {
  std::wstring self(MAX_PATH, L'\0');
  self.resize(::GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
  return fs::path(self).parent_path() / TARN_IDLE_PROCESS_NAME;
}

fs::path install_idle_process(const fs::path& directory, const std::string& name) {
  const fs::path target = directory / fs::path(wide(name));
  fs::copy_file(idle_program(), target, fs::copy_options::overwrite_existing);
  return target;
}

// A child process that runs until its standard input (a pipe from here) ends.
// It is there once it has said so on its output: a process that has only just
// been created may not have its parameters in place yet (Wine sets them up in
// the new process itself).
class ChildProcess {
 public:
  ChildProcess(const fs::path& program, std::wstring command_line) {
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE read_end = nullptr;
    if (!::CreatePipe(&read_end, &input_, &inheritable, 0)) throw std::runtime_error("cannot create a pipe");
    ::SetHandleInformation(input_, HANDLE_FLAG_INHERIT, 0);
    HANDLE output = nullptr;
    HANDLE write_end = nullptr;
    if (!::CreatePipe(&output, &write_end, &inheritable, 0)) {
      ::CloseHandle(read_end);
      ::CloseHandle(input_);
      throw std::runtime_error("cannot create a pipe");
    }
    ::SetHandleInformation(output, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = read_end;
    startup.hStdOutput = write_end;
    PROCESS_INFORMATION started{};
    const BOOL ok = ::CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                     nullptr, &startup, &started);
    ::CloseHandle(read_end);
    ::CloseHandle(write_end);
    if (!ok) {
      ::CloseHandle(output);
      ::CloseHandle(input_);
      throw std::runtime_error("cannot start " + program.string());
    }
    ::CloseHandle(started.hThread);
    process_ = started.hProcess;
    pid_ = started.dwProcessId;
    // Its first byte, or the end of the pipe should it fail before that.
    char byte = 0;
    DWORD got = 0;
    ::ReadFile(output, &byte, 1, &got, nullptr);
    ::CloseHandle(output);
  }
  ~ChildProcess() {
    stop();
    ::CloseHandle(process_);
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  std::uint32_t pid() const { return pid_; }

  // Ends the child and waits for it; its process handle stays open.
  void stop() {
    if (input_ != nullptr) ::CloseHandle(input_);
    input_ = nullptr;
    if (::WaitForSingleObject(process_, 10'000) != WAIT_OBJECT_0) ::TerminateProcess(process_, 1);
  }

 private:
  HANDLE input_ = nullptr;
  HANDLE process_ = nullptr;
  std::uint32_t pid_ = 0;
};

bool listed(const ProcessEntry& entry) {
  const std::vector<ProcessEntry> processes = list_processes();
  return std::find(processes.begin(), processes.end(), entry) != processes.end();
}

TEST(ProcessTable, ListsTheClientByImageNameAndReadsItsArgumentsBackExactly) {
  testing::TempDirectory dir("tarn process table ");
  // A folder name beyond the ANSI code page, as a user's may be.
  const fs::path folder = dir.path() / fs::path(wide("Riot Games \xC3\xA9\xE2\x82\xAC"));
  fs::create_directory(folder);
  const fs::path program = install_idle_process(folder, "LeagueClientUx.exe");
  const std::vector<std::string> arguments{
      from_utf16_lossy(std::u16string(program.native().begin(), program.native().end())),
      "--riotclient-auth-token=Xy_9-abc",
      "--riotclient-app-port=50123",
      "--app-port=51234",
      "--remoting-auth-token=tok en",
      "--locale=en_GB",
      "--region=EUW",
      "--install-directory=C:\\Riot Games\\League of Legends\\",
      "--quoted=say \"hi\" \\\"twice\\\"",
      "",
      "--summoner=Zo\xC3\xAB \xF0\x9F\x98\x80",
  };
  std::wstring command_line;
  for (const std::string& argument : arguments) command_line += (command_line.empty() ? L"" : L" ") + quote_argument(wide(argument));

  ChildProcess client(program, command_line);
  EXPECT_TRUE(listed({client.pid(), "LeagueClientUx.exe"}));
  const std::optional<ProcessDetails> details = query_process(client.pid());
  ASSERT_TRUE(details.has_value());
  EXPECT_EQ(details->arguments, arguments);
  ASSERT_TRUE(details->executable.has_value());
  EXPECT_TRUE(fs::equivalent(*details->executable, program)) << details->executable->string();
}

// Command lines written by hand: the arguments are split as the platform
// splits them, and what is not valid UTF-16 becomes U+FFFD.
TEST(ProcessTable, SplitsRawCommandLinesTheWayThePlatformDoes) {
  struct Case {
    const char* name;
    std::wstring command_line;
    std::vector<std::string> arguments;
  };
  const Case cases[] = {
      {"runs of blanks and a quoted part inside an argument",
       L"LeagueClientUx.exe  --app-port=51234\t--install-directory=\"C:\\Riot Games\"\\x",
       {"LeagueClientUx.exe", "--app-port=51234", "--install-directory=C:\\Riot Games\\x"}},
      {"escaped quote and trailing blanks", L"client --token=a\\\"b   ", {"client", "--token=a\"b"}},
      {"unpaired surrogates", std::wstring(L"client --name=") + wchar_t(0xD800) + L"x" + wchar_t(0xDC00),
       {"client", "--name=\xEF\xBF\xBDx\xEF\xBF\xBD"}},
  };
  testing::TempDirectory dir("tarn-process-table-");
  const fs::path program = install_idle_process(dir.path(), "LeagueClientUx.exe");
  for (const Case& c : cases) {
    ChildProcess client(program, c.command_line);
    const std::optional<ProcessDetails> details = query_process(client.pid());
    ASSERT_TRUE(details.has_value()) << c.name;
    EXPECT_EQ(details->arguments, c.arguments) << c.name;
  }
}

TEST(ProcessTable, ProcessThatEndedGivesNothingEvenWhileItsRecordLivesOn) {
  testing::TempDirectory dir("tarn-process-table-");
  ChildProcess child(install_idle_process(dir.path(), "idle.exe"), L"idle.exe");
  const std::uint32_t pid = child.pid();
  ASSERT_TRUE(query_process(pid).has_value());
  // The test's handle keeps the ended process's record alive.
  child.stop();
  EXPECT_FALSE(query_process(pid).has_value());
  EXPECT_FALSE(listed({pid, "idle.exe"}));
}

}  // namespace
}  // namespace tarn::lcu
