// Client discovery: the environment override first, then the command line of
// the League client process, then the lockfile beside its executable.
#include "lcu/discovery.hpp"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <system_error>

#include <fmt/format.h>

#include "common/environment.hpp"
#include "common/log.hpp"
#include "common/text.hpp"
#include "lcu/process_table.hpp"

namespace tarn::lcu {
namespace {

namespace fs = std::filesystem;

// Finds the client's address and token by trying sources in turn, where an empty optional means
// that a source gave nothing. The discover functions touch the system: environment, process list
// and file. They pass what they read to the credentials_from functions, which work only on their
// arguments. The lockfile is reached only through a process that was found, since its path comes
// from that process's executable.
constexpr std::string_view kPortFlag = "--app-port=";
constexpr std::string_view kTokenFlag = "--remoting-auth-token=";
constexpr std::string_view kLocaleFlag = "--locale=";
constexpr std::string_view kRegionFlag = "--region=";
constexpr std::string_view kLockfileName = "lockfile";
constexpr std::size_t kLockfileFields = 5;

// The lossy conversion changes a text only where it is invalid, so equality proves validity. A
// genuine U+FFFD in the input still passes.
bool is_valid_utf8(std::string_view bytes) { return from_utf8_lossy(bytes) == bytes; }

// An optional "+" and one or more ASCII digits, at most the largest T.
template <class T>
std::optional<T> parse_decimal(std::string_view text) {
  // Drops a single sign only: "++5" and "-1" both fail at the digit check.
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Checking after each digit keeps the value small enough that the next multiplication cannot
    // overflow 64 bits for the 16- and 32-bit types used here. For a port, "65536" reaches 6553 *
    // 10 + 6 and is refused.
    if (value > std::numeric_limits<T>::max()) return std::nullopt;
  }
  return static_cast<T>(value);
}

// The value after `flag` in the first argument that begins with it.
std::optional<std::string> flag_value(const std::vector<std::string>& arguments, std::string_view flag) {
  for (const std::string& argument : arguments) {
    // The flags end in "=", so "--locale=" gives an empty string, which differs from the nullopt
    // of a missing flag.
    if (argument.starts_with(flag)) return argument.substr(flag.size());
  }
  return std::nullopt;
}

std::string loopback_url(std::string_view scheme, std::uint16_t port) {
  return fmt::format("{}://127.0.0.1:{}", scheme, port);
}

// Unicode White_Space.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// The code point that starts `text`, which must be valid UTF-8.
char32_t leading_code_point(std::string_view text) {
  // Goes through unsigned char first, since a negative char would spread its sign bit into the
  // upper bits.
  const auto byte = [&](std::size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(text[i])); };
  const char32_t lead = byte(0);
  if (lead < 0x80) return lead;
  if (lead < 0xE0) return (lead & 0x1F) << 6 | (byte(1) & 0x3F);
  // Bytes E2 80 83 give 0x2 << 12 | 0 << 6 | 3, which is U+2003.
  if (lead < 0xF0) return (lead & 0x0F) << 12 | (byte(1) & 0x3F) << 6 | (byte(2) & 0x3F);
  return (lead & 0x07) << 18 | (byte(1) & 0x3F) << 12 | (byte(2) & 0x3F) << 6 | (byte(3) & 0x3F);
}

// Has to match the UTF-8 length of the character, so that trimming removes whole characters;
// U+00A0 takes 2 bytes.
std::size_t sequence_length(char32_t code_point) {
  return code_point < 0x80 ? 1 : code_point < 0x800 ? 2 : code_point < 0x10000 ? 3 : 4;
}

// `text` (valid UTF-8) without white space at either end.
std::string_view trim_white_space(std::string_view text) {
  while (!text.empty()) {
    const char32_t first = leading_code_point(text);
    if (!is_white_space(first)) break;
    text.remove_prefix(sequence_length(first));
  }
  while (!text.empty()) {
    // Steps back over continuation bytes to the last character's lead byte. For "x" followed by
    // U+3000 (E3 80 80), start goes from 3 to 1 and 3 bytes are removed.
    std::size_t start = text.size() - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    if (!is_white_space(leading_code_point(text.substr(start)))) break;
    text.remove_suffix(text.size() - start);
  }
  return text;
}

// Keeps empty fields, so "a::b" gives three, and an empty text gives one empty field. The views
// point into the caller's text, which must outlive them.
std::vector<std::string_view> split_at_colons(std::string_view text) {
  std::vector<std::string_view> fields;
  while (true) {
    const std::size_t colon = text.find(':');
    fields.push_back(text.substr(0, colon));
    if (colon == std::string_view::npos) return fields;
    text.remove_prefix(colon + 1);
  }
}

std::optional<Credentials> discover_from_environment() {
  const std::optional<std::string> url = read_text_variable(kUrlVariable);
  if (!url) return std::nullopt;
  return credentials_from_override(url, read_text_variable(kTokenVariable));
}

// The whole file, or nothing when it cannot be read. Only regular files are
// opened, so that a pipe in the lockfile's place cannot block discovery.
std::optional<std::string> read_file(const fs::path& path) {
  std::error_code error;
  // The error_code overload reports a missing or unreachable file as false instead of throwing.
  if (!fs::is_regular_file(path, error)) return std::nullopt;
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  std::string contents{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  if (file.bad()) return std::nullopt;
  return contents;
}

std::optional<Credentials> discover_from_lockfile(const std::optional<fs::path>& executable) {
  // A bare file name has an empty parent path, which would make the lockfile's path relative to
  // the working directory.
  if (!executable || !executable->has_parent_path()) return std::nullopt;
  const std::optional<std::string> contents = read_file(executable->parent_path() / kLockfileName);
  if (!contents) return std::nullopt;
  return credentials_from_lockfile(*contents);
}

std::optional<Credentials> discover_from_process_table() {
  std::optional<std::uint32_t> pid;
  for (const ProcessEntry& process : list_processes()) {
    if (process.name == kClientProcessName) {
      // The first process with the name decides; later ones are not tried, even if this one yields
      // nothing.
      pid = process.pid;
      break;
    }
  }
  if (!pid) return std::nullopt;

  const std::optional<ProcessDetails> details = query_process(*pid);
  // The process may have ended since it was listed.
  if (!details) return std::nullopt;
  if (auto credentials = credentials_from_arguments(details->arguments, *pid)) return credentials;

  log::get("tarn_lcu::discovery")->debug("League client command line unreadable, falling back to lockfile");
  return discover_from_lockfile(details->executable);
}

}  // namespace

std::optional<Credentials> discover() {
  // A set URL variable ends the search here, without listing processes.
  if (auto credentials = discover_from_environment()) return credentials;
  return discover_from_process_table();
}

std::optional<std::string> read_text_variable(const char* name) {
  std::optional<std::string> value = environment_variable(name);
  // Text that is not valid UTF-8 counts as an unset variable.
  if (!value || !is_valid_utf8(*value)) return std::nullopt;
  return value;
}

std::optional<Credentials> credentials_from_override(const std::optional<std::string>& url,
                                                     const std::optional<std::string>& token) {
  // The URL alone is enough: a missing token is replaced by the default, but a token without a URL
  // gives nothing.
  if (!url) return std::nullopt;
  return Credentials{
      .base_url = *url,
      .token = token.value_or(std::string(kDefaultOverrideToken)),
      .pid = std::nullopt,
      .locale = std::nullopt,
      .region = std::nullopt,
  };
}

std::optional<std::uint16_t> parse_port(std::string_view text) { return parse_decimal<std::uint16_t>(text); }

std::optional<Credentials> credentials_from_arguments(const std::vector<std::string>& arguments,
                                                      std::uint32_t pid) {
  // Only the first port argument counts, even when a later one would parse.
  const std::optional<std::string> port_text = flag_value(arguments, kPortFlag);
  if (!port_text) return std::nullopt;
  const std::optional<std::uint16_t> port = parse_port(*port_text);
  if (!port) return std::nullopt;
  std::optional<std::string> token = flag_value(arguments, kTokenFlag);
  // Port and token are both required, and lacking either sends the caller on to the lockfile;
  // locale and region may be missing.
  if (!token) return std::nullopt;

  return Credentials{
      .base_url = loopback_url("https", *port),
      .token = std::move(*token),
      .pid = pid,
      .locale = flag_value(arguments, kLocaleFlag),
      .region = flag_value(arguments, kRegionFlag),
  };
}

std::optional<Credentials> credentials_from_lockfile(std::string_view contents) {
  // Must precede the trimming, which decodes characters without checking them.
  if (!is_valid_utf8(contents)) return std::nullopt;
  const std::vector<std::string_view> fields = split_at_colons(trim_white_space(contents));
  if (fields.size() < kLockfileFields) return std::nullopt;
  // fields[0] is the client's name, which tells nothing needed here.
  const std::string_view pid = fields[1];
  const std::optional<std::uint16_t> port = parse_port(fields[2]);
  const std::string_view password = fields[3];
  const std::string_view protocol = fields[4];
  if (!port) return std::nullopt;

  return Credentials{
      .base_url = loopback_url(protocol, *port),
      .token = std::string(password),
      // A pid that does not parse is only a missing detail, not a broken file.
      .pid = parse_decimal<std::uint32_t>(pid),
      .locale = std::nullopt,
      .region = std::nullopt,
  };
}

}  // namespace tarn::lcu
