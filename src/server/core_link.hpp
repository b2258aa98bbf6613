// CoreLink: all the device server needs of the core, to follow the published
// State and to run device commands, behind an interface that sessions share
// from any thread.
#pragma once

#include <memory>

#include <boost/asio/awaitable.hpp>

#include "common/watch.hpp"
#include "core/commands/command.hpp"
#include "core/commands/error.hpp"
#include "core/engine/handle.hpp"
#include "core/view/state.hpp"

namespace tarn::server {

class CoreLink {
 public:
  virtual ~CoreLink() = default;

  // A receiver of the published State. It starts with the link's own seen
  // mark, which the link never advances: a caller that wants only later
  // changes marks the current value seen on its first read.
  virtual WatchReceiver<core::State> subscribe_state() const = 0;

  // The command's outcome. Nothing happens until the operation is awaited;
  // then it waits for room among the core's queued commands and for the
  // core's answer, however long either takes. A core that has stopped, or
  // that drops the request unanswered, gives internal "core stopped".
  virtual boost::asio::awaitable<core::CommandResult> execute(core::Command cmd) const = 0;
};

// The link over the core's own handle.
std::shared_ptr<const CoreLink> make_core_link(core::CoreHandle handle);

}  // namespace tarn::server
