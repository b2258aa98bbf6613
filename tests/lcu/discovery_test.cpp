#include "lcu/discovery.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/text.hpp"
#include "lcu/process_table.hpp"
#include "support/log_capture.hpp"
#include "support/scoped_variable.hpp"

extern char** environ;

namespace tarn::lcu {
namespace {

namespace fs = std::filesystem;
using testing::ScopedVariable;

// Compared with captured log lines as a whole, so a change to the level, the target or the wording
// breaks the last test.
constexpr const char* kFallbackLine =
    "DEBUG tarn_lcu::discovery: League client command line unreadable, falling back to lockfile";

// Credentials (token included) or "nothing", for comparisons that print well.
std::string describe(const std::optional<Credentials>& credentials) {
  if (!credentials) return "nothing";
  // The debug text hides the token, so two results that differ only in their token would look
  // equal; adding the quoted token makes the comparison see it.
  return to_debug_string(*credentials) + " with token " + quote_debug(credentials->token);
}

Credentials from_override(std::string base_url, std::string token) {
  return {std::move(base_url), std::move(token), std::nullopt, std::nullopt, std::nullopt};
}

// The pid is optional because a lockfile whose pid cannot be read still gives credentials, only
// without a pid.
Credentials from_lockfile(std::string base_url, std::string token, std::optional<std::uint32_t> pid) {
  return {std::move(base_url), std::move(token), pid, std::nullopt, std::nullopt};
}

Credentials from_command_line(std::string base_url, std::string token, std::optional<std::string> locale = {},
                              std::optional<std::string> region = {}) {
  // 77 is the pid that the argument tests hand to credentials_from_arguments, so the expected
  // value must carry the same number.
  return {std::move(base_url), std::move(token), 77, std::move(locale), std::move(region)};
}

TEST(ParsePort, AcceptsAnOptionalPlusAndDigitsUpTo65535) {
  struct Case {
    const char* text;
    std::optional<std::uint16_t> port;
  };
  // The limit is on the value, not on the number of digits: a long run of zeros before 65535 is
  // accepted, while 65536 is not. The last case, twenty nines, is larger than any 64-bit integer,
  // so a parser that let its sum wrap round could take it for a port. One plus sign is allowed,
  // but no minus sign and no white space.
  const Case cases[] = {
      {"65535", 65535}, {"+443", 443}, {"0", 0},     {"080", 80},      {"0000000000000000065535", 65535},
      {"65536", {}},    {"", {}},      {"+", {}},    {"-1", {}},       {"12a4", {}},
      {"++1", {}},      {" 1", {}},    {"1 ", {}},   {"99999999999999999999", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_port(c.text), c.port) << '"' << c.text << '"';
}

TEST(CredentialsFromArguments, TakesTheFirstOfEachFlag) {
  const std::string program = "C:/Riot Games/League of Legends/LeagueClientUx.exe";
  const std::string token = "--remoting-auth-token=tok";
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::optional<Credentials> credentials;  // nothing: go to the lockfile
  };
  // The first argument that begins with a flag decides, even when its value is unusable:
  // --app-port=x followed by --app-port=1234 gives nothing, and the reverse order gives port 1234.
  // Port and token are both required, though the token may be empty; locale and region are
  // optional, and an empty one differs from an absent one. The port is written back as a number,
  // so 080 becomes 80. No argument is skipped as the program name.
  const Case cases[] = {
      {"every flag",
       {program, "--app-port=65535", token, "--locale=en_GB", "--region=EUW"},
       from_command_line("https://127.0.0.1:65535", "tok", "en_GB", "EUW")},
      {"port with a plus sign", {program, "--app-port=+443", token}, from_command_line("https://127.0.0.1:443", "tok")},
      {"port 0", {program, "--app-port=0", token}, from_command_line("https://127.0.0.1:0", "tok")},
      {"leading zero dropped", {program, "--app-port=080", token}, from_command_line("https://127.0.0.1:80", "tok")},
      {"port too large", {program, "--app-port=65536", token}, {}},
      {"empty port", {program, "--app-port=", token}, {}},
      {"negative port", {program, "--app-port=-1", token}, {}},
      {"letter in the port", {program, "--app-port=12a4", token}, {}},
      {"only the first port argument counts", {program, "--app-port=x", "--app-port=1234", token}, {}},
      {"a later invalid port does not matter",
       {program, "--app-port=1234", "--app-port=x", token},
       from_command_line("https://127.0.0.1:1234", "tok")},
      {"port in the next argument", {program, "--app-port", "1234", token}, {}},
      {"no port", {program, token}, {}},
      {"no token", {program, "--app-port=1234"}, {}},
      {"token flag without its =", {program, "--app-port=1234", "--remoting-auth-token", "tok"}, {}},
      {"empty token", {program, "--app-port=1234", "--remoting-auth-token="}, from_command_line("https://127.0.0.1:1234", "")},
      {"first token wins",
       {program, "--app-port=1", token, "--remoting-auth-token=later"},
       from_command_line("https://127.0.0.1:1", "tok")},
      {"quotes and spaces kept",
       {program, "--app-port=1", "--remoting-auth-token=\"t k\" ", "--locale= en"},
       from_command_line("https://127.0.0.1:1", "\"t k\" ", " en")},
      {"empty locale and region",
       {program, "--app-port=1", token, "--locale=", "--region="},
       from_command_line("https://127.0.0.1:1", "tok", "", "")},
      {"region without locale",
       {program, "--region=NA1", "--app-port=1", token},
       from_command_line("https://127.0.0.1:1", "tok", std::nullopt, "NA1")},
      {"program path takes part", {"--app-port=5000", token}, from_command_line("https://127.0.0.1:5000", "tok")},
      {"flag must begin the argument", {program, " --app-port=1", token}, {}},
      {"no arguments (unreadable command line)", {}, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(describe(credentials_from_arguments(c.arguments, 77)), describe(c.credentials)) << c.name;
  }
}

TEST(CredentialsFromLockfile, ReadsNamePidPortPasswordProtocol) {
  struct Case {
    const char* name;
    std::string contents;
    std::optional<Credentials> credentials;
  };
  const Case cases[] = {
      {"five fields", "LeagueClient:1234:51234:pw:https", from_lockfile("https://127.0.0.1:51234", "pw", 1234)},
      {"trailing line end trimmed", "LeagueClient:1234:51234:pw:https\r\n",
       from_lockfile("https://127.0.0.1:51234", "pw", 1234)},
      {"Unicode white space trimmed at both ends", "\xE3\x80\x80 \tLeagueClient:1:2:pw:https\xC2\x85\xC2\xA0",
       from_lockfile("https://127.0.0.1:2", "pw", 1)},
      {"white space inside kept", "LeagueClient:1:2: p w :https", from_lockfile("https://127.0.0.1:2", " p w ", 1)},
      {"letters in the pid", "LeagueClient:12ab:51234:pw:https", from_lockfile("https://127.0.0.1:51234", "pw", std::nullopt)},
      {"empty pid", "LeagueClient::51234:pw:https", from_lockfile("https://127.0.0.1:51234", "pw", std::nullopt)},
      {"pid too large", "LeagueClient:4294967296:1:pw:https", from_lockfile("https://127.0.0.1:1", "pw", std::nullopt)},
      {"largest pid with a plus", "LeagueClient:+4294967295:1:pw:https",
       from_lockfile("https://127.0.0.1:1", "pw", 4294967295u)},
      {"port with plus and zeros", "LeagueClient:1:+0443:pw:https", from_lockfile("https://127.0.0.1:443", "pw", 1)},
      {"empty port", "LeagueClient:1234::pw:https", {}},
      {"port 70000", "LeagueClient:1234:70000:pw:https", {}},
      {"port with a space", "LeagueClient:1234: 51234:pw:https", {}},
      {"empty password", "LeagueClient:1:2::https", from_lockfile("https://127.0.0.1:2", "", 1)},
      {"http protocol", "LeagueClient:1:8080:pw:http", from_lockfile("http://127.0.0.1:8080", "pw", 1)},
      {"empty protocol", "LeagueClient:1:2:pw:", from_lockfile("://127.0.0.1:2", "pw", 1)},
      {"four fields", "LeagueClient:1234:51234:pw", {}},
      {"six fields", "LeagueClient:1234:51234:pw:https:extra", from_lockfile("https://127.0.0.1:51234", "pw", 1234)},
      {"empty text", "", {}},
      {"white space only", " \r\n", {}},
      {"invalid UTF-8", "LeagueClient:1234:51234:p\xFFw:https", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(describe(credentials_from_lockfile(c.contents)), describe(c.credentials)) << c.name;
  }
}

TEST(CredentialsFromOverride, NeedsTheUrlAndDefaultsTheToken) {
  struct Case {
    const char* name;
    std::optional<std::string> url;
    std::optional<std::string> token;
    std::optional<Credentials> credentials;
  };
  // The URL is taken as it stands, neither trimmed nor checked. Being set is what counts: an empty
  // URL is an override, an empty token stays empty, and only an unset token is replaced by "vorp".
  const Case cases[] = {
      {"URL and token", "https://127.0.0.1:9/", "t", from_override("https://127.0.0.1:9/", "t")},
      {"token unset gives the default", " not a URL ", {}, from_override(" not a URL ", "vorp")},
      {"empty URL counts as set", "", {}, from_override("", "vorp")},
      {"empty token is kept", "u", "", from_override("u", "")},
      {"token without URL is ignored", {}, "t", {}},
      {"neither", {}, {}, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(describe(credentials_from_override(c.url, c.token)), describe(c.credentials)) << c.name;
  }
}

TEST(ReadTextVariable, InvalidUtf8CountsAsUnset) {
  constexpr const char* kName = "TARN_TEST_DISCOVERY_VARIABLE";
  ScopedVariable variable(kName, std::nullopt);
  EXPECT_EQ(read_text_variable(kName), std::nullopt);
  variable.set("");
  EXPECT_EQ(read_text_variable(kName), "");
  variable.set("caf\xC3\xA9 ok");
  EXPECT_EQ(read_text_variable(kName), "caf\xC3\xA9 ok");
  // E9 opens a three-byte UTF-8 sequence, but the text ends there, so the value is invalid
  // although the variable is set.
  variable.set("caf\xE9");
  EXPECT_EQ(read_text_variable(kName), std::nullopt);
}

// Only cases that end at the override: the process table belongs to the one
// test below that starts a stand-in client.
TEST(Discover, EnvironmentOverrideComesFirst) {
  ScopedVariable url(kUrlVariable, "https://127.0.0.1:2999");
  ScopedVariable token(kTokenVariable, std::nullopt);
  EXPECT_EQ(describe(discover()), describe(from_override("https://127.0.0.1:2999", "vorp")));

  url.set("");
  EXPECT_EQ(describe(discover()), describe(from_override("", "vorp")));

  token.set("");
  EXPECT_EQ(describe(discover()), describe(from_override("", "")));

  url.set("http://localhost:1");
  token.set("secret");
  EXPECT_EQ(describe(discover()), describe(from_override("http://localhost:1", "secret")));
}

// A started program, killed and reaped when it goes out of scope.
class ChildProcess {
 public:
  ChildProcess(const fs::path& program, const std::vector<std::string>& arguments) {
    std::vector<std::string> argv_text{program.string()};
    argv_text.insert(argv_text.end(), arguments.begin(), arguments.end());
    // The pointers are taken only after every string is in argv_text. Adding a string later could
    // move the others and leave argv pointing at freed memory. posix_spawn also needs the closing
    // null pointer to find the end of the list.
    std::vector<char*> argv;
    for (std::string& argument : argv_text) argv.push_back(argument.data());
    argv.push_back(nullptr);
    // posix_spawn returns the error number itself instead of setting errno, so zero means success
    // and the value goes straight into the message.
    if (const int error = ::posix_spawn(&pid_, program.c_str(), nullptr, nullptr, argv.data(), environ)) {
      throw std::runtime_error("cannot start " + program.string() + ": error " + std::to_string(error));
    }
    if (!wait_until_started()) {
      // A constructor that throws gets no destructor call, so the child has to be killed and
      // reaped here or it would outlive the test.
      stop();
      throw std::runtime_error("the command line of " + program.string() + " stayed empty");
    }
  }
  ~ChildProcess() { stop(); }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  std::uint32_t pid() const { return static_cast<std::uint32_t>(pid_); }

  void stop() {
    // Makes stop() harmless to repeat, which matters because the destructor runs after an explicit
    // stop(). It also keeps kill() away from the pids 0 and -1, which would signal a whole process
    // group or every process that the user may signal.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    // Once the child is reaped, the system may give its pid to another process, so the number must
    // not be used for a signal again.
    pid_ = -1;
  }

 private:
  // posix_spawn returns while the kernel may still be setting up the child's
  // arguments; until then its command line reads as empty.
  bool wait_until_started() const {
    const fs::path cmdline = fs::path("/proc") / std::to_string(pid_) / "cmdline";
    // Up to 2000 tries with a pause of one millisecond give the child at least two seconds. The
    // file is opened afresh each time, so an earlier empty read leaves no end-of-file state
    // behind.
    for (int attempt = 0; attempt < 2000; ++attempt) {
      std::ifstream file(cmdline, std::ios::binary);
      // One readable byte is enough. A file that is empty or cannot be opened gives end of file
      // here, and both mean another try.
      if (file.get() != std::ifstream::traits_type::eof()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }

  pid_t pid_ = -1;
};

// A fresh directory, removed with everything in it.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "tarn-discovery-XXXXXX").string();
    // mkdtemp writes the chosen name over the X characters, so it needs a writable buffer, and
    // after the call pattern holds the real path.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create " + pattern);
    // Resolves symbolic links in the temporary path. Tests compare paths below it with the
    // executable path reported for a process, and a link in between would make equal files look
    // different.
    path_ = fs::canonical(pattern);
  }
  ~TempDir() {
    // The overload with an error code is used because an exception that leaves a destructor ends
    // the program.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Holds a lock file shared by every test run on this machine, so that two runs
// at once do not see each other's stand-in client.
class MachineWideLock {
 public:
  // flock() waits until no other run holds the lock. The lock belongs to the open file
  // description, so a child that inherited the descriptor would keep holding it after this object
  // is gone; O_CLOEXEC closes it in every started program.
  MachineWideLock() : fd_(::open((fs::temp_directory_path() / "tarn-discovery-test.lock").c_str(),
                                 O_RDWR | O_CREAT | O_CLOEXEC, 0666)) {
    if (fd_ < 0 || ::flock(fd_, LOCK_EX) != 0) throw std::runtime_error("cannot take the test lock");
  }
  // Closing the descriptor releases the lock. The file itself stays, because if it were removed,
  // one run could hold a lock on the old file while another locks a new one of the same name.
  ~MachineWideLock() { ::close(fd_); }
  MachineWideLock(const MachineWideLock&) = delete;
  MachineWideLock& operator=(const MachineWideLock&) = delete;

 private:
  int fd_;
};

fs::path install_idle_process(const fs::path& directory, const std::string& name) {
  const fs::path target = directory / name;
  // The program is copied rather than linked so that the running process has both the wanted file
  // name and the wanted directory, the two things that discovery goes by.
  fs::copy_file(TARN_IDLE_PROCESS_PATH, target, fs::copy_options::overwrite_existing);
  fs::permissions(target, fs::perms::owner_all);
  return target;
}

void write_file(const fs::path& path, const std::string& contents) {
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // any process or lookup can need the file.
  std::ofstream(path, std::ios::binary) << contents;
}

bool listed(const ProcessEntry& entry) {
  const std::vector<ProcessEntry> processes = list_processes();
  // Compares the whole entry, pid and name together, so a process of the same name from elsewhere
  // does not count.
  return std::find(processes.begin(), processes.end(), entry) != processes.end();
}

TEST(ProcessTable, QueryGivesArgumentsAsTextAndTheExecutable) {
  TempDir dir;
  const fs::path program = install_idle_process(dir.path(), "tarn idle process");
  // The literal is split after \xFF because b is a hexadecimal digit and would otherwise be read
  // as part of the escape.
  ChildProcess child(program, {"first", "", "with space", "bad\xFF" "byte"});

  const std::optional<ProcessDetails> details = query_process(child.pid());
  ASSERT_TRUE(details.has_value());
  // The empty argument must keep its place, and the single invalid byte FF becomes U+FFFD, written
  // here as EF BF BD.
  const std::vector<std::string> expected{program.string(), "first", "", "with space", "bad\xEF\xBF\xBD" "byte"};
  EXPECT_EQ(details->arguments, expected);
  EXPECT_EQ(details->executable, program);
}

TEST(ProcessTable, ExecutableWhoseNameEndsLikeTheDeletedMarkerKeepsIt) {
  TempDir dir;
  // Linux adds " (deleted)" to the executable link of a process whose file was removed. This file
  // exists and really has that ending, so cutting the ending off without a check would give a
  // wrong path.
  const fs::path program = install_idle_process(dir.path(), "idle (deleted)");
  ChildProcess child(program, {});
  EXPECT_TRUE(listed({child.pid(), "idle (deleted)"}));
  const std::optional<ProcessDetails> details = query_process(child.pid());
  ASSERT_TRUE(details.has_value());
  EXPECT_EQ(details->executable, program);
}

TEST(ProcessTable, ProcessThatEndedGivesNothing) {
  ChildProcess child(TARN_IDLE_PROCESS_PATH, {});
  const std::uint32_t pid = child.pid();
  // stop() also reaps the child. A process that was killed but not reaped would still have an
  // entry in the process table.
  child.stop();
  EXPECT_FALSE(query_process(pid).has_value());
}

// Every case that reads the real process table runs here, one after another,
// because they all start a process under the one name discovery looks for.
TEST(DiscoverProcessTable, FindsTheClientByNameThenItsCommandLineOrLockfile) {
  MachineWideLock lock;
  ScopedVariable url(kUrlVariable, std::nullopt);
  ScopedVariable token(kTokenVariable, std::nullopt);
  testing::LogCapture log;
  const std::vector<std::string> client_arguments{"--app-port=51234", "--remoting-auth-token=cmd-token",
                                                  "--locale=en_GB", "--region=EUW"};
  // Port 50000 and its own token differ from the command line's values, so a result taken from the
  // wrong source shows at once.
  const std::string other_lockfile = "LeagueClient:1:50000:lockfile-token:https\n";

  {
    SCOPED_TRACE("names that differ in case or length are not the client");
    TempDir dir;
    write_file(dir.path() / "lockfile", other_lockfile);
    ChildProcess lower(install_idle_process(dir.path(), "leagueclientux.exe"), client_arguments);
    // Linux cuts the short process name to 15 characters, which leaves "LeagueClientUx." for this
    // name and for the real client alike. Only a longer source for the name can tell them apart.
    ChildProcess longer(install_idle_process(dir.path(), "LeagueClientUx.exe2"), client_arguments);
    // Shows that both processes are visible under these names, so that finding nothing below is
    // due to the name comparison and not to a process that was missed.
    EXPECT_TRUE(listed({lower.pid(), "leagueclientux.exe"}));
    EXPECT_TRUE(listed({longer.pid(), "LeagueClientUx.exe2"}));
    EXPECT_EQ(describe(discover()), "nothing");
    EXPECT_TRUE(log.lines().empty()) << "the lockfile was tried";
  }

  TempDir dir;
  const fs::path executable = install_idle_process(dir.path(), "LeagueClientUx.exe");
  {
    SCOPED_TRACE("the command line gives the credentials, the lockfile is not read");
    write_file(dir.path() / "lockfile", other_lockfile);
    ChildProcess client(executable, client_arguments);
    // Neither a token alone nor a URL that is not UTF-8 is an override.
    ScopedVariable unusable_url(kUrlVariable, "https://127.0.0.1:\xFF");
    // Both variables must be out of force again when this block ends, since the next one expects
    // discovery to get as far as the process table.
    ScopedVariable lone_token(kTokenVariable, "env-token");
    EXPECT_EQ(describe(discover()),
              describe(Credentials{"https://127.0.0.1:51234", "cmd-token", client.pid(), "en_GB", "EUW"}));
    EXPECT_TRUE(log.lines().empty());

    // A usable override wins even while a client runs.
    unusable_url.set("https://127.0.0.1:1");
    EXPECT_EQ(describe(discover()), describe(from_override("https://127.0.0.1:1", "env-token")));
  }
  {
    SCOPED_TRACE("no usable port: the lockfile beside the executable");
    // Pid 4242 is made up and not that of the process started below. Finding it in the result
    // shows that the pid comes from the lockfile, and that the token on the command line is not
    // mixed with the lockfile's port.
    write_file(dir.path() / "lockfile", "LeagueClient:4242:50000:lockfile-token:https\r\n");
    ChildProcess client(executable, {"--app-port=", "--remoting-auth-token=cmd-token"});
    EXPECT_EQ(describe(discover()), describe(from_lockfile("https://127.0.0.1:50000", "lockfile-token", 4242)));
    EXPECT_EQ(log.lines(), std::vector<std::string>{kFallbackLine});
    // Cleared after each check so that the next comparison sees only the line logged by its own
    // discover() call.
    log.clear();

    // The client replaced its executable while running (an update): the
    // kernel marks the old one deleted, yet it is still the client, there.
    fs::remove(executable);
    // The new copy is a separate file, because the old one was removed first; the running process
    // keeps the old one. Writing over a program while it runs would be refused by the system.
    install_idle_process(dir.path(), "LeagueClientUx.exe");
    EXPECT_TRUE(listed({client.pid(), "LeagueClientUx.exe"}));
    const std::optional<ProcessDetails> details = query_process(client.pid());
    ASSERT_TRUE(details.has_value());
    EXPECT_EQ(details->executable, executable);
    EXPECT_EQ(describe(discover()), describe(from_lockfile("https://127.0.0.1:50000", "lockfile-token", 4242)));
    EXPECT_EQ(log.lines(), std::vector<std::string>{kFallbackLine});
    log.clear();

    // With the client still running but no lockfile, the fallback is announced as before and then
    // ends with nothing.
    fs::remove(dir.path() / "lockfile");
    EXPECT_EQ(describe(discover()), "nothing");
    EXPECT_EQ(log.lines(), std::vector<std::string>{kFallbackLine});
  }
}

}  // namespace
}  // namespace tarn::lcu
