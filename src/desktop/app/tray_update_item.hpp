// The tray's "update" item as the update tasks see it: usable from any
// thread, each change carried to the main thread, where the tray lives.
#pragma once

#include <functional>
#include <string>

#include "desktop/app/update/seams.hpp"

namespace tarn::framework {
class Tray;
}

namespace tarn::desktop {

// How a job reaches the main thread (App::run_on_main in the program).
using MainThreadPost = std::function<void(std::function<void()>)>;

class TrayUpdateItem final : public update::UpdateMenuItem {
 public:
  // `tray` lives as long as the process; `item_id` names one of its items.
  TrayUpdateItem(framework::Tray& tray, std::string item_id, MainThreadPost post);

  // True once the change is on its way: it lands with the next turn of the
  // main thread, keeping the item's other half as it is then.
  bool set_text(std::string_view text) override;
  bool set_enabled(bool enabled) override;

 private:
  framework::Tray& tray_;
  std::string item_id_;
  MainThreadPost post_;
};

}  // namespace tarn::desktop
