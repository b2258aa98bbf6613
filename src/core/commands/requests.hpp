// The League client writes that commands end in, one per HTTP method, and the
// encoding of texts placed in a request's path or query. The League client's
// answer to a write is dropped; a failure becomes the CommandError the device
// sees. Bodies go out compact with every object's keys in ascending byte
// order (the JSON value keeps them so), integers as integers.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "common/json.hpp"
#include "core/commands/error.hpp"
#include "lcu/client.hpp"

namespace tarn::core {

// `path` begins with "/" and is relative to the client's base URL. Each call
// is awaited at once; `client` must outlive it.
boost::asio::awaitable<CommandResult> lcu_post(const lcu::LcuClient& client, std::string path,
                                               std::optional<json::Value> body = std::nullopt);
boost::asio::awaitable<CommandResult> lcu_put(const lcu::LcuClient& client, std::string path, json::Value body);
boost::asio::awaitable<CommandResult> lcu_patch(const lcu::LcuClient& client, std::string path, json::Value body);
// Never sends a body.
boost::asio::awaitable<CommandResult> lcu_delete(const lcu::LcuClient& client, std::string path);

// The text's UTF-8 bytes with the unreserved ones (ASCII letters and digits,
// "-", ".", "_", "~") kept and every other byte written as "%XX" in upper-case
// hex: "Name Space#EUW" becomes "Name%20Space%23EUW".
std::string percent_encode(std::string_view text);

}  // namespace tarn::core
