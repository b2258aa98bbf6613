// The notification-area icon with its menu, as everything but its backend
// sees it. All calls belong on the main thread (reach it with App::run_on_main).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/framework/rgba_image.hpp"

namespace tarn::framework {

struct TrayMenuItem {
  std::string id;
  std::string label;
  bool enabled = true;

  friend bool operator==(const TrayMenuItem&, const TrayMenuItem&) = default;
};

// Something the pointer did on the icon. The pointer's position and the
// icon's rectangle are not kept: nothing uses them.
struct TrayIconEvent {
  enum class Kind { Click, DoubleClick, Enter, Move, Leave };
  enum class Button { Left, Right, Middle };
  enum class ButtonState { Up, Down };  // for a click: released or pressed

  Kind kind = Kind::Click;
  Button button = Button::Left;
  ButtonState state = ButtonState::Up;
};

struct TrayConfig {
  std::string id;
  RgbaImage icon;
  std::string tooltip;
  std::vector<TrayMenuItem> items;  // top to bottom
  // Whether a left click opens the menu (a platform may not let the
  // program decide; the right button always opens it).
  bool menu_on_left_click = true;
  // The chosen item's id. The menu reports a choice whatever the item's
  // enabled state: a handler that cares checks it.
  std::function<void(const std::string& item_id)> on_menu_event;
  std::function<void(const TrayIconEvent& event)> on_icon_event;
};

class Tray {
 public:
  virtual ~Tray() = default;

  virtual const std::string& id() const = 0;
  // The menu as it stands, top to bottom.
  virtual std::vector<TrayMenuItem> items() const = 0;
  std::optional<TrayMenuItem> item(std::string_view item_id) const {
    for (auto& each : items()) {
      if (each.id == item_id) return each;
    }
    return std::nullopt;
  }
  // Relabels and enables or disables one item; false when there is no such item.
  virtual bool set_item(std::string_view item_id, std::string label, bool enabled) = 0;
  // Chooses the item as the menu would; false when there is no such item.
  virtual bool choose(std::string_view item_id) = 0;
  // Removes what the tray keeps on disk. From any thread, as the process
  // ends without taking the tray down.
  virtual void remove_files() = 0;
};

}  // namespace tarn::framework
