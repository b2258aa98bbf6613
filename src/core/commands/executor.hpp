// Carrying out one device command against the League client: the command's
// handler runs its checks against the State of its dispatch, in order, and
// the first that fails ends it with nothing sent; otherwise it sends its
// request (after any reads its command needs) and the write's outcome is the
// command's. Nothing here retries, logs or changes the State.
#pragma once

#include <boost/asio/awaitable.hpp>

#include "core/commands/command.hpp"
#include "core/commands/error.hpp"
#include "core/view/state.hpp"
#include "lcu/client.hpp"

namespace tarn::core {

// `client` and `state` are borrowed for the whole operation: the caller keeps
// the handle and its snapshot alive until the result is in.
boost::asio::awaitable<CommandResult> perform_command(const lcu::LcuClient& client, const State& state,
                                                      Command command);

}  // namespace tarn::core
