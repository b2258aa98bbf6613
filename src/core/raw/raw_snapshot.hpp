// One GET of the store's snapshot: a watched path and what the League client
// answered for it.
#pragma once

#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "common/json.hpp"
#include "lcu/error.hpp"

namespace tarn::lcu {
class LcuClient;
}

namespace tarn::core {

struct FetchedPath {
  std::string path;
  // The answer's value (JSON null for an empty body), none when the client
  // answered 404, or the failure.
  lcu::LcuResult<std::optional<json::Value>> outcome;
};

// Calls LcuClient::get(path) once. The request holds its own copy of what it
// needs, so the client may be dropped while it runs.
boost::asio::awaitable<FetchedPath> fetch_path(const lcu::LcuClient& client, std::string path);

}  // namespace tarn::core
