// One window of the application, as everything but its backend sees it. All
// calls belong on the main thread (reach it with App::run_on_main).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "common/result.hpp"

namespace tarn::framework {

struct WindowState {
  bool visible = false;  // shown by the application
  bool mapped = false;   // on screen as far as the display server knows
  bool minimized = false;
  std::string title;
  int width = 0;  // inner size in logical pixels
  int height = 0;
};

struct ScriptError {
  std::string message;
};

// A script's value as JSON text ("null" for undefined).
using ScriptResult = Result<std::string, ScriptError>;

class Window {
 public:
  virtual ~Window() = default;

  virtual const std::string& label() const = 0;
  virtual void show() = 0;
  virtual void hide() = 0;
  virtual void unminimize() = 0;
  virtual void set_focus() = 0;
  virtual WindowState state() const = 0;
  // What the close button does: a close request that the window-event
  // handler may turn down.
  virtual void request_close() = 0;
  // Runs `done` once the window's current page has finished loading (at
  // once when it has).
  virtual void when_loaded(std::function<void()> done) = 0;
  // Runs `script` in the page as the body of an async function ("return
  // document.title;", "await x; return 1;"); `done` gets the value it
  // returns, a promise's once settled, on the main thread.
  virtual void evaluate_script(const std::string& script, std::function<void(ScriptResult)> done) = 0;
};

// What happens to a window; the application's handler sees each.
struct WindowEvent {
  enum class Kind { CloseRequested, Destroyed, Focused, Unfocused };
  Kind kind;
  // For CloseRequested: set to keep the window (the handler hides it instead).
  bool prevent_close = false;
};

}  // namespace tarn::framework
