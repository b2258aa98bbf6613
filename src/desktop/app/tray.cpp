/*
 * Builds the tray icon and carries out what the user does with it. Menu choices and pointer events
 * are first mapped to an action by functions that change nothing, and only then acted on. Item ids
 * tie the parts together: the menu list, the mapping and the update item must use the same ones.
 */
#include "desktop/app/tray.hpp"

#include <optional>

#include "desktop/app/main_window.hpp"
#include "desktop/app/quit.hpp"
#include "desktop/app/tray_update_item.hpp"
#include "desktop/app/updates.hpp"
#include "desktop/framework/app.hpp"

namespace tarn::desktop {
namespace {

// One constant for the menu entry, the mapping and the update item, so that the three can't drift
// apart.
constexpr std::string_view kUpdateItem = "update";

}  // namespace

// A new id also needs a case in tray_menu_action, otherwise choosing it does nothing.
std::vector<framework::TrayMenuItem> tray_menu_items() {
  return {
      {"open", "Open Tarn", true},
      {"pair", "Pair a device", true},
      {std::string(kUpdateItem), "Tarn is up to date", false},
      {"quit", "Quit Tarn", true},
  };
}

Result<std::shared_ptr<update::UpdateMenuItem>, StartupError> build_tray(framework::App& app) {
  if (app.context().icon.pixels.empty()) return StartupError("the application has no window icon");
  framework::TrayConfig config;
  config.id = std::string(kTrayId);
  config.icon = app.context().icon;
  config.tooltip = std::string(kTrayTooltip);
  config.items = tray_menu_items();
  // A left click shows the window instead, through the icon handler below.
  config.menu_on_left_click = false;
  // Both handlers hold `app` by reference, so it must outlive the tray.
  config.on_menu_event = [&app](const std::string& item_id) { on_tray_menu_event(app, item_id); };
  config.on_icon_event = [&app](const framework::TrayIconEvent& event) {
    if (on_tray_icon_event(event) == TrayAction::ShowWindow) show_main_window(app);
  };
  auto tray = app.add_tray(std::move(config));
  if (!tray) return StartupError(std::move(tray.error().message));
  // The item refers to the tray without owning it, and sends its changes through run_on_main
  // because update tasks may call it from other threads.
  return std::shared_ptr<update::UpdateMenuItem>(std::make_shared<TrayUpdateItem>(
      **tray, std::string(kUpdateItem), [](std::function<void()> job) { framework::App::run_on_main(std::move(job)); }));
}

TrayAction tray_menu_action(std::string_view item_id) {
  if (item_id == "open") return TrayAction::ShowWindow;
  if (item_id == "pair") return TrayAction::ShowWindowAndPair;
  if (item_id == kUpdateItem) return TrayAction::InstallUpdate;
  if (item_id == "quit") return TrayAction::Quit;
  return TrayAction::None;
}

TrayAction on_tray_icon_event(const framework::TrayIconEvent& event) {
  using Event = framework::TrayIconEvent;
  // Pressing and releasing arrive as separate events; acting on the release alone shows the window
  // once per click.
  const bool released_left_click = event.kind == Event::Kind::Click && event.button == Event::Button::Left &&
                                   event.state == Event::ButtonState::Up;
  return released_left_click ? TrayAction::ShowWindow : TrayAction::None;
}

void on_tray_menu_event(framework::App& app, const std::string& item_id) {
  // The menu reports disabled items too: the "update" item stays inert
  // until an update is found.
  framework::Tray* tray = app.tray(kTrayId);
  // Only an item that is found and disabled stops here; with no tray or an unknown id the choice
  // goes on to the mapping.
  const auto item = tray ? tray->item(item_id) : std::nullopt;
  if (item && !item->enabled) return;

  switch (tray_menu_action(item_id)) {
    case TrayAction::ShowWindow: show_main_window(app); break;
    case TrayAction::ShowWindowAndPair:
      show_main_window(app);
      // The event carries no data: its payload is the JSON text null.
      app.emit("pair-requested", "null");
      break;
    case TrayAction::InstallUpdate:
      // Passes on a way to show the window instead of showing it here.
      install_update_from_tray(app, [&app] { show_main_window(app); });
      break;
    case TrayAction::Quit: quit_app(app); break;
    case TrayAction::None: break;
  }
}

}  // namespace tarn::desktop
