/*
 * Each setter posts a job that reads the item on the main thread and writes it back with one half
 * changed. Reading inside the job matters: a text change followed by an enable keeps the new text.
 */
#include "desktop/app/tray_update_item.hpp"

#include <utility>

#include "desktop/framework/tray.hpp"

namespace tarn::desktop {

TrayUpdateItem::TrayUpdateItem(framework::Tray& tray, std::string item_id, MainThreadPost post)
    : tray_(tray), item_id_(std::move(item_id)), post_(std::move(post)) {}

bool TrayUpdateItem::set_text(std::string_view text) {
  // Captures copies and the tray, not `this`, so the job doesn't depend on this object still
  // existing.
  post_([&tray = tray_, id = item_id_, label = std::string(text)]() mutable {
    if (auto item = tray.item(id)) tray.set_item(id, std::move(label), item->enabled);
  });
  return true;
}

bool TrayUpdateItem::set_enabled(bool enabled) {
  post_([&tray = tray_, id = item_id_, enabled] {
    if (auto item = tray.item(id)) tray.set_item(id, item->label, enabled);
  });
  return true;
}

}  // namespace tarn::desktop
