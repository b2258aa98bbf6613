// One device command on its way through the core: its own task, so that a
// slow command never holds up the session that received it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include <boost/asio/awaitable.hpp>

#include "common/channel.hpp"
#include "core/commands/command.hpp"
#include "core/commands/error.hpp"
#include "server/core_link.hpp"

namespace tarn::server {

// A finished command under the request number the device gave it.
struct CommandOutcome {
  std::uint64_t id = 0;
  core::CommandResult result;
};

// Finished commands waiting for the session to send them; a full channel
// holds the command tasks back.
inline constexpr std::size_t kResultCapacity = 32;

// Runs the command through the core, however long it takes, and hands its
// outcome to the session, waiting for room. A session that has ended no
// longer takes outcomes; this one is then dropped.
boost::asio::awaitable<void> run_command_task(std::shared_ptr<const CoreLink> core, Sender<CommandOutcome> results,
                                              std::uint64_t id, core::Command command);

}  // namespace tarn::server
