// Finding the running League client and its credentials: the environment
// override, the client's command line, then its lockfile.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lcu/credentials.hpp"

namespace tarn::lcu {

inline constexpr const char* kUrlVariable = "TARN_LCU_URL";
inline constexpr const char* kTokenVariable = "TARN_LCU_TOKEN";
// Token used with TARN_LCU_URL when TARN_LCU_TOKEN is not set.
inline constexpr std::string_view kDefaultOverrideToken = "vorp";
inline constexpr std::string_view kClientProcessName = "LeagueClientUx.exe";

// The League client running now, or nothing. Blocks on the process table and
// the file system, so call it from a blocking worker, never an async one.
std::optional<Credentials> discover();

// The steps of discover(), each on its own so that tests can feed them.

// The value of an environment variable; nothing when it is unset or not
// valid UTF-8.
std::optional<std::string> read_text_variable(const char* name);

// Credentials from the override variables' values; nothing without a URL.
std::optional<Credentials> credentials_from_override(const std::optional<std::string>& url,
                                                     const std::optional<std::string>& token);

// A port number: an optional "+" and one or more ASCII digits, 0 to 65535.
std::optional<std::uint16_t> parse_port(std::string_view text);

// Credentials from the client's command-line arguments; nothing when they hold
// no usable port or token, which sends discovery to the lockfile.
std::optional<Credentials> credentials_from_arguments(const std::vector<std::string>& arguments,
                                                      std::uint32_t pid);

// Credentials from the bytes of the client's lockfile
// ("name:pid:port:password:protocol"); nothing when it is malformed.
std::optional<Credentials> credentials_from_lockfile(std::string_view contents);

}  // namespace tarn::lcu
