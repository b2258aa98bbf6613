// What the update tasks need of the tray and the window, as two small
// interfaces: the desktop framework implements them, tests record through them.
#pragma once

#include <string>
#include <string_view>

namespace tarn::desktop::update {

// The tray menu's "update" item. Usable from any thread; each call says
// whether it took effect (callers go on either way).
class UpdateMenuItem {
 public:
  virtual ~UpdateMenuItem() = default;
  virtual bool set_text(std::string_view text) = 0;
  virtual bool set_enabled(bool enabled) = 0;
};

// Events to the window's page. Usable from any thread.
class WindowEvents {
 public:
  virtual ~WindowEvents() = default;
  // Emits `name` with its payload as JSON text ("null", "\"text\"", an
  // object); false when it could not be sent.
  virtual bool emit(std::string_view name, std::string payload_json) = 0;
};

}  // namespace tarn::desktop::update
