// find_update, check_update and the periodic check.
#include "desktop/app/update/update_checks.hpp"

#include <exception>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <fmt/format.h>

#include "common/log.hpp"

namespace tarn::desktop::update {
namespace {

// Looks for a newer release, once on request or in a loop that shows the result in the tray menu
// and the window. Both ways go through find_update, which separates a failed check from finding
// nothing new. The loop leaves waiting to a pause function passed in, whose answer also decides
// whether it goes on.
constexpr std::string_view kUpToDate = "Tarn is up to date";

}  // namespace

// The settings are held by reference across the awaits, so the caller must keep them alive until
// the result arrives.
boost::asio::awaitable<Result<std::optional<UpdateInfo>, std::string>> find_update(const UpdateSettings& settings) {
  // When not live, the answer is the same as for being up to date, and no updater is created.
  if (!settings.live) co_return std::optional<UpdateInfo>();
  auto updater = Updater::create(settings.config, settings.platform);
  if (!updater) co_return std::move(updater.error());
  auto checked = co_await updater->check();
  if (!checked) co_return fmt::format("couldn't check for updates: {}", checked.error());
  if (!*checked) co_return std::optional<UpdateInfo>();
  // The first star opens the Result, the second the optional inside it.
  co_return std::optional<UpdateInfo>(update_info_of(**checked));
}

boost::asio::awaitable<Result<std::optional<UpdateInfo>, std::string>> check_update(const UpdateSettings& settings) {
  co_return co_await find_update(settings);
}

UpdatePause timer_pause() {
  return [](std::chrono::seconds duration) -> boost::asio::awaitable<bool> {
    boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, duration);
    // as_tuple delivers the error as a value instead of throwing, so a cancelled wait yields
    // false.
    auto [error] = co_await timer.async_wait(boost::asio::as_tuple(boost::asio::use_awaitable));
    co_return !error;
  };
}

// Takes its arguments by value, because the coroutine keeps using them long after the call that
// started it.
boost::asio::awaitable<void> check_updates_periodically(UpdateSettings settings, std::shared_ptr<UpdateMenuItem> item,
                                                        std::shared_ptr<WindowEvents> events, UpdatePause pause) {
  auto logger = log::get("tarn_desktop");
  for (;;) {
    try {
      auto found = co_await find_update(settings);
      if (!found) {
        // A failed check leaves the menu item as the last successful one set it.
        logger->debug("update check: {}", found.error());
      } else if (!*found) {
        item->set_text(kUpToDate);
        item->set_enabled(false);
      } else {
        item->set_text(fmt::format("Install update {}", (*found)->version));
        item->set_enabled(true);
        events->emit("update", update_info_json(**found));
      }
    } catch (const std::exception& ex) {
      logger->debug("update check: {}", ex.what());
    }
    // Outside the try block, so a round that threw still waits the full interval before the next
    // one.
    const bool go_on = co_await pause(kUpdateCheckInterval);
    if (!go_on) co_return;
  }
}

}  // namespace tarn::desktop::update
