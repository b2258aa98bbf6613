// What is needed to talk to a running League client: where its API is, the
// token of its basic authentication, and what else discovery learnt about it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tarn::lcu {

struct Credentials {
  // Scheme, host and port without a trailing slash: "https://127.0.0.1:51234".
  std::string base_url;
  // Password of the API's basic authentication. Never logged or shown.
  std::string token;
  std::optional<std::uint32_t> pid;
  std::optional<std::string> locale;
  std::optional<std::string> region;

  friend bool operator==(const Credentials&, const Credentials&) = default;
};

// Debug text with the token redacted:
// Credentials { base_url: "...", token: "<redacted>", pid: Some(1), locale: None, region: None }
std::string to_debug_string(const Credentials& credentials);

}  // namespace tarn::lcu
