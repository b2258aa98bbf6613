// The core link over the core's handle: each command is an operation of its
// own holding a copy of the handle, so it outlives the session that made it.
#include "server/core_link.hpp"

#include <utility>

namespace tarn::server {
namespace {

namespace asio = boost::asio;

asio::awaitable<core::CommandResult> send_to_core(core::CoreHandle handle, core::Command cmd) {
  core::CommandResult result = co_await handle.execute(std::move(cmd));
  co_return result;
}

class HandleLink final : public CoreLink {
 public:
  explicit HandleLink(core::CoreHandle handle) : handle_(std::move(handle)) {}

  WatchReceiver<core::State> subscribe_state() const override { return handle_.state; }

  asio::awaitable<core::CommandResult> execute(core::Command cmd) const override {
    // A coroutine starts suspended: the copies are made here, the send only
    // when the caller awaits.
    return send_to_core(handle_, std::move(cmd));
  }

 private:
  core::CoreHandle handle_;
};

}  // namespace

std::shared_ptr<const CoreLink> make_core_link(core::CoreHandle handle) {
  return std::make_shared<const HandleLink>(std::move(handle));
}

}  // namespace tarn::server
