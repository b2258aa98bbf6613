// The running application: its context, its managed state, its windows,
// events to the pages, jobs for the main thread, the framework's own thread
// pool and the process's exit. Built and run by `Builder`.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "common/runtime.hpp"
#include "desktop/framework/command.hpp"
#include "desktop/framework/context.hpp"
#include "desktop/framework/state_registry.hpp"
#include "desktop/framework/test_ops.hpp"
#include "desktop/framework/tray.hpp"
#include "desktop/framework/window.hpp"

namespace tarn::framework {

// A failed setup step; the framework writes the text and ends the process.
struct SetupError {
  std::string message;
};

struct TrayError {
  std::string message;
};

using SetupStep = std::function<Result<void, SetupError>(class App& app)>;
using WindowEventHandler = std::function<void(class App& app, Window& window, WindowEvent& event)>;
// Sees every emitted event on the emitting thread (the test build records them).
using EmitObserver = std::function<void(const std::string& event, const std::string& payload_json)>;

class App {
 public:
  App(Context context, CommandHandler commands, WindowEventHandler window_events);
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  const Context& context() const { return context_; }

  // Managed state: one value per type, from any thread.
  template <class T>
  bool manage(T value) {
    return state_.manage<T>(std::move(value));
  }
  template <class T>
  T* try_state() const {
    return state_.try_state<T>();
  }

  // The window with this label, or null. Main thread.
  Window* window(std::string_view label) const;

  // Builds a tray icon that stays for the life of the process; the tray, or
  // the platform's error. Main thread.
  Result<Tray*, TrayError> add_tray(TrayConfig config);
  // The tray with this id, or null. Main thread.
  Tray* tray(std::string_view id) const;

  // Sends the event to every window's page; from any thread. `payload_json`
  // is one JSON value as text.
  void emit(std::string event, std::string payload_json);

  // Queues `job` for the main thread; from any thread.
  static void run_on_main(std::function<void()> job);

  // The framework's own thread pool, for commands that take their time and
  // for the application's periodic work; created on first use.
  Runtime& async_runtime();

  // The folder of the program file, when it can be found.
  std::optional<std::filesystem::path> resource_dir() const;

  // Ends the application: removes what its trays keep on disk, then ends
  // the process with `code`; from any thread.
  [[noreturn]] void exit(int code);
  // Flushes the logs and ends the process with `code` at once; from any
  // thread, also before an application exists.
  [[noreturn]] static void end_process(int code);

  // Runs a command as the page of `caller.window_label` would: the gate,
  // then the framework's own commands or the application's handler. Main
  // thread; `done` runs on the main thread.
  void invoke(const std::string& name, const std::string& args_json, const Caller& caller,
              std::function<void(CommandAnswer)> done);

  void set_emit_observer(EmitObserver observer);
  TestOps& test_ops() { return test_ops_; }

 private:
  friend class Builder;
  class Host;

  Context context_;
  CommandHandler commands_;
  WindowEventHandler window_events_;
  StateRegistry state_;
  TestOps test_ops_;
  std::unique_ptr<Host> host_;
  std::vector<std::unique_ptr<Window>> windows_;
  // Added on the main thread; read at exit from any thread.
  mutable std::mutex trays_mutex_;
  std::vector<std::unique_ptr<Tray>> trays_;

  std::mutex observer_mutex_;
  EmitObserver emit_observer_;

  std::once_flag runtime_once_;
  std::unique_ptr<Runtime> runtime_;
};

class Builder {
 public:
  Builder& plugin(Plugin plugin);
  Builder& invoke_handler(CommandHandler handler);
  Builder& setup(SetupStep step);
  Builder& on_window_event(WindowEventHandler handler);
  // Runs on the main thread before the windows are made (the test build
  // opens its control socket here).
  Builder& on_start(std::function<void(App&)> hook);

  const std::vector<Plugin>& plugins() const { return plugins_; }

  // Connects to the display, creates the configured windows, calls the
  // setup step once the event loop runs and never comes back: the process
  // ends through App::exit, or with 101 after a failed setup step. Returns
  // only the error of a start that failed before the loop ran.
  struct RunError {
    std::string message;
  };
  RunError run(Context context);

 private:
  std::vector<Plugin> plugins_;
  CommandHandler commands_;
  SetupStep setup_;
  WindowEventHandler window_events_;
  std::function<void(App&)> on_start_;
};

}  // namespace tarn::framework
