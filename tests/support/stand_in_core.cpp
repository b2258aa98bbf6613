/*
 * Plays the core's side of a server link for tests. The constructor makes a state watch and a
 * command channel, keeps the state's sender and the commands' receiver, and passes the opposite
 * ends to make_core_link. Each stop method drops the end kept here for good, after which publish()
 * or next_request() throws std::logic_error.
 */
#include "support/stand_in_core.hpp"

#include <stdexcept>
#include <utility>

namespace tarn::testing {

// The client watch keeps this first, default slot, as nothing here sends another.
StandInCore::StandInCore(core::State initial) : client_(std::make_shared<const core::ClientSlot>()) {
  auto [state_sender, state_receiver] = make_watch(std::make_shared<const core::State>(std::move(initial)));
  auto [command_sender, command_receiver] = make_channel<core::CommandRequest>(core::kCommandCapacity);
  state_.emplace(std::move(state_sender));
  commands_.emplace(std::move(command_receiver));
  core::CoreHandle handle{std::move(state_receiver), client_.subscribe(), std::move(command_sender)};
  link_ = server::make_core_link(std::move(handle));
}

void StandInCore::publish(core::State state) {
  if (!state_) throw std::logic_error("the stand-in core has stopped publishing");
  state_->send(std::make_shared<const core::State>(std::move(state)));
}

void StandInCore::stop_publishing() { state_.reset(); }

boost::asio::awaitable<core::CommandRequest> StandInCore::next_request() {
  if (!commands_) throw std::logic_error("the stand-in core takes no more commands");
  std::optional<core::CommandRequest> request = co_await commands_->receive();
  if (!request) throw std::logic_error("the stand-in core's command channel closed");
  co_return std::move(*request);
}

void StandInCore::stop_taking_commands() { commands_.reset(); }

}  // namespace tarn::testing
