/*
 * Runs the application: `Builder::run` starts the platform, makes the App and its windows, queues
 * the setup step and enters the event loop. Page calls come in through `Host` to `invoke`, which
 * answers at once or after work on the thread pool. Events go the other way, from `emit` through a
 * main-thread job into the pages. `windows_` has no lock and belongs to the main thread, while the
 * trays and the emit observer have mutexes because other threads reach them.
 */
#include "desktop/framework/app.hpp"

#include <cstdio>
#include <cstdlib>
#include <thread>

#include <boost/asio/post.hpp>
#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include "desktop/framework/bridge_script.hpp"
#include "desktop/framework/platform.hpp"

namespace tarn::framework {
namespace {

// Answers the framework's own event commands: listening needs nothing on
// this side, since events go to every page and the page's bridge keeps its
// listeners; the answer is the event's name back.
std::optional<CommandAnswer> own_command(const std::string& name, const std::string& args_json) {
  // Nothing returned means the name is not the framework's, and `invoke` goes on to the
  // application's handler.
  if (name != kListenCommand && name != kUnlistenCommand) return std::nullopt;
  // With exceptions off, malformed text parses to a discarded value, which is not an object and so
  // gets the same error as a missing event name.
  const auto args = nlohmann::json::parse(args_json, nullptr, false);
  if (!args.is_object() || !args.contains("event") || !args["event"].is_string()) {
    return CommandAnswer(CommandError{"invalid args for command " + name + ": missing event name"});
  }
  return json_answer("null");
}

}  // namespace

// The application as its windows see it.
class App::Host final : public platform::WindowHost {
 public:
  explicit Host(App& app) : app_(app) {}

  WebResponse serve(std::string_view path) override { return app_.context_.files(path); }
  const std::vector<std::string>& page_scripts() const override { return app_.context_.page_scripts; }
  const RgbaImage& icon() const override { return app_.context_.icon; }

  void page_call(Window&, Caller caller, std::string name, std::string args_json,
                 std::function<void(CommandAnswer)> reply) override {
    app_.invoke(name, args_json, caller, std::move(reply));
  }

  void window_event(Window& window, WindowEvent& event) override {
    // The handler is optional, and calling an empty `std::function` would throw.
    if (app_.window_events_) app_.window_events_(app_, window, event);
  }

 private:
  App& app_;
};

App::App(Context context, CommandHandler commands, WindowEventHandler window_events)
    : context_(std::move(context)),
      commands_(std::move(commands)),
      window_events_(std::move(window_events)),
      host_(std::make_unique<Host>(*this)) {}

// Defined here, where `Host` is complete, since `unique_ptr<Host>` cannot delete a type that is
// only declared.
App::~App() = default;

Window* App::window(std::string_view label) const {
  for (const auto& each : windows_) {
    if (each->label() == label) return each.get();
  }
  return nullptr;
}

Result<Tray*, TrayError> App::add_tray(TrayConfig config) {
  auto made = platform::create_tray(std::move(config));
  if (!made) return TrayError{made.error().message};
  std::lock_guard lock(trays_mutex_);
  trays_.push_back(std::move(*made));
  // The pointer stays valid as more trays are added: a growing vector moves the owning pointers,
  // not the trays.
  return trays_.back().get();
}

Tray* App::tray(std::string_view id) const {
  std::lock_guard lock(trays_mutex_);
  for (const auto& each : trays_) {
    if (each->id() == id) return each.get();
  }
  return nullptr;
}

void App::emit(std::string event, std::string payload_json) {
  {
    // The observer runs with this mutex held, so it must not call `emit` or `set_emit_observer`
    // itself, which would lock the mutex again.
    std::lock_guard lock(observer_mutex_);
    if (emit_observer_) emit_observer_(event, payload_json);
  }
  // The script is built here on the calling thread, so the job owns its text; the windows are read
  // only once the job runs on the main thread.
  run_on_main([this, script = event_delivery_script(event, payload_json)] {
    for (const auto& each : windows_) each->evaluate_script(script, [](ScriptResult) {});
  });
}

void App::run_on_main(std::function<void()> job) { platform::run_on_main(std::move(job)); }

Runtime& App::async_runtime() {
  // Threads racing for the first use all wait for the one construction and then share the same
  // pool.
  std::call_once(runtime_once_, [this] { runtime_ = std::make_unique<Runtime>(2, 2); });
  return *runtime_;
}

std::optional<std::filesystem::path> App::resource_dir() const { return platform::resource_dir(); }

void App::exit(int code) {
  {
    // The files go first, because the process ends without running destructors and no tray could
    // clean up later.
    std::lock_guard lock(trays_mutex_);
    for (const auto& each : trays_) each->remove_files();
  }
  end_process(code);
}

void App::end_process(int code) {
  // `_Exit` skips the usual flushing of streams, so output still in a buffer would be lost without
  // these calls.
  spdlog::apply_all([](const std::shared_ptr<spdlog::logger>& each) { each->flush(); });
  std::fflush(stdout);
  std::fflush(stderr);
  // Tasks on the runtimes still wait on each other's channels, each on an
  // event loop of another thread; tearing them down one by one could wake a
  // waiter on a loop already gone. Every file Tarn keeps is written whole
  // when it changes, so ending here loses nothing.
  std::_Exit(code);
}

void App::invoke(const std::string& name, const std::string& args_json, const Caller& caller,
                 std::function<void(CommandAnswer)> done) {
  // The gate comes before the framework's own commands too, so it can also refuse a page that
  // wants to listen for events.
  if (auto refusal = context_.gate(caller, name)) {
    done(CommandError{std::move(*refusal)});
    return;
  }
  if (auto answer = own_command(name, args_json)) {
    done(std::move(*answer));
    return;
  }
  if (!commands_) {
    done(command_not_found(name));
    return;
  }
  CommandOutcome outcome = commands_(*this, name, args_json, caller);
  if (auto* answer = std::get_if<CommandAnswer>(&outcome)) {
    done(std::move(*answer));
    return;
  }
  auto later = std::get<AsyncCommand>(std::move(outcome));
  // `run` starts after `invoke` may have returned, so it must own what it needs and not refer to
  // the name, arguments or caller passed in.
  boost::asio::post(async_runtime().executor(), [run = std::move(later.run), done = std::move(done)]() mutable {
    // Held by shared pointer so that copies of the job share one answer and the lambda, whose
    // captures are const, can still move the text out.
    auto answer = std::make_shared<CommandAnswer>(run());
    run_on_main([answer, done = std::move(done)] { done(std::move(*answer)); });
  });
}

void App::set_emit_observer(EmitObserver observer) {
  std::lock_guard lock(observer_mutex_);
  emit_observer_ = std::move(observer);
}

Builder& Builder::plugin(Plugin plugin) {
  plugins_.push_back(std::move(plugin));
  return *this;
}

Builder& Builder::invoke_handler(CommandHandler handler) {
  commands_ = std::move(handler);
  return *this;
}

Builder& Builder::setup(SetupStep step) {
  setup_ = std::move(step);
  return *this;
}

Builder& Builder::on_window_event(WindowEventHandler handler) {
  window_events_ = std::move(handler);
  return *this;
}

Builder& Builder::on_start(std::function<void(App&)> hook) {
  on_start_ = std::move(hook);
  return *this;
}

Builder::RunError Builder::run(Context context) {
  if (auto ready = platform::init(context.config); !ready) return RunError{ready.error().message};

  // Lives until the process ends: everything the loop runs refers to it.
  auto* app = new App(std::move(context), std::move(commands_), std::move(window_events_));
  // No window exists yet, so `App::window` gives null for any label inside this hook.
  if (on_start_) on_start_(*app);
  for (const WindowConfig& config : app->context_.config.windows) {
    auto window = platform::create_window(config, *app->host_);
    if (!window) return RunError{window.error().message};
    app->windows_.push_back(std::move(*window));
  }
  // Queued rather than called, so that setup runs inside the event loop with the configured
  // windows already in place. The handlers and the step are moved out of the builder, which
  // therefore serves for one run.
  platform::queue_on_main([app, setup = std::move(setup_)] {
    if (!setup) return;
    if (auto done = setup(*app); !done) {
      std::fprintf(stderr, "%s\n", done.error().message.c_str());
      app->exit(101);
    }
  });
  platform::run_event_loop();
}

}  // namespace tarn::framework
