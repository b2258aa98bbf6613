// A core of the test's making behind the real core link: the test publishes
// views on its state watch and takes the device commands off its command
// channel, answering each when and how the test likes (late, out of order,
// or not at all).
#pragma once

#include <memory>
#include <optional>

#include <boost/asio/awaitable.hpp>

#include "common/channel.hpp"
#include "common/watch.hpp"
#include "core/engine/handle.hpp"
#include "server/core_link.hpp"

namespace tarn::testing {

class StandInCore {
 public:
  explicit StandInCore(core::State initial = {});

  const std::shared_ptr<const server::CoreLink>& link() const { return link_; }

  void publish(core::State state);
  // Ends the view's publication, as a core that stops does.
  void stop_publishing();

  // The next command a session sent, with its reply; waits for one.
  boost::asio::awaitable<core::CommandRequest> next_request();

  // Drops every command not yet taken, and refuses later ones, as a core
  // that has ended does: their senders get "core stopped".
  void stop_taking_commands();

 private:
  std::optional<WatchSender<core::State>> state_;
  WatchSender<core::ClientSlot> client_;
  std::optional<Receiver<core::CommandRequest>> commands_;
  std::shared_ptr<const server::CoreLink> link_;
};

}  // namespace tarn::testing
