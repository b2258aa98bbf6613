// The core's main task: one event per turn, handled completely, until the
// League client events or the device commands end.
#include <exception>
#include <variant>

#include <boost/asio/this_coro.hpp>

#include "common/log.hpp"
#include "core/engine/core.hpp"
#include "core/engine/core_sources.hpp"

namespace tarn::core {
namespace {

namespace asio = boost::asio;

// Handles a League client event; false when the supervisor has ended.
asio::awaitable<bool> handle_lcu_event(Core& core, std::optional<lcu::LcuEvent> event) {
  if (!event) co_return false;
  if (auto* connected = std::get_if<lcu::Connected>(&*event)) {
    co_await on_connected(core, std::move(connected->client), std::move(connected->credentials));
  } else if (auto* payload = std::get_if<lcu::Payload>(&*event)) {
    co_await on_client_event(core, std::move(*payload));
  } else {
    on_disconnected(core);
  }
  co_return true;
}

// Handles one turn's event; false when the loop must end.
asio::awaitable<bool> handle(Core& core, CoreEvent event) {
  switch (event.index()) {
    case 0:
      co_return co_await handle_lcu_event(core, std::move(std::get<LcuEventArrived>(event).event));
    case 1: {
      auto& request = std::get<CommandArrived>(event).request;
      if (!request) co_return false;
      dispatch_command(core, std::move(*request));
      co_return true;
    }
    case 2:
      on_summoner_name(core, std::move(std::get<SummonerNameArrived>(event).name));
      co_return true;
    case 3:
      co_await refresh_game_time(core);
      co_return true;
    case 4:
      co_await refresh_chat(core);
      co_await refresh_playable(core);
      co_return true;
    default:
      co_await resync_lobby(core);
      co_return true;
  }
}

}  // namespace

asio::awaitable<void> run_core(Core core, lcu::LcuEventReceiver events, Receiver<CommandRequest> commands,
                               NamesReceiver names, PickIndex pick_start) {
  const auto executor = co_await asio::this_coro::executor;
  try {
    CoreSources sources(executor, std::move(events), std::move(commands), std::move(names), core.timings,
                        std::move(pick_start));
    for (;;) {
      auto event = co_await sources.next_core_event();
      const bool go_on = co_await handle(core, std::move(event));
      if (!go_on) break;
    }
  } catch (const std::exception& failure) {
    // No handler lets an error out; should one ever escape, the core ends
    // here with a line in the log rather than taking the process with it.
    log::get("tarn_core")->error("core stopped: {}", failure.what());
  }
}

}  // namespace tarn::core
