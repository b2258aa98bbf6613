// Process entry: logging first, then the application with its plugins, its
// command handler, setup step and window-event handler, its context built on
// a thread with a larger stack, and the event loop. Start-up failures end the
// process with 101.
#include <cstdio>
#include <optional>
#include <string>

#include "common/log.hpp"
#include "desktop/app/context.hpp"
#include "desktop/app/setup.hpp"
#include "desktop/app/stop_signals.hpp"
#include "desktop/app/window_commands.hpp"
#include "desktop/app/window_events.hpp"
#include "desktop/framework/app.hpp"
#include "desktop/framework/stack_thread.hpp"
#include "desktop/framework/test_control.hpp"

namespace {

constexpr std::size_t kContextStack = 8 * 1024 * 1024;

[[noreturn]] void fail(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  tarn::framework::App::end_process(101);
}

}  // namespace

int main() {
  // The log output exists before any other thread does.
  tarn::log::get("tarn_desktop");

  using tarn::framework::App;
  tarn::framework::Builder builder;
  builder.plugin({"updater", ""})
      .plugin({"opener", ""})
      .invoke_handler(tarn::desktop::dispatch_window_command)
      .setup([](App& app) -> tarn::Result<void, tarn::framework::SetupError> {
        auto done = tarn::desktop::setup_app(app);
        if (!done) return tarn::framework::SetupError{done.error().full()};
        return {};
      })
      .on_window_event(tarn::desktop::handle_window_event)
      .on_start([](App& app) {
        tarn::framework::start_test_control(app);
        tarn::desktop::watch_stop_signals(app);
      });

  std::optional<tarn::Result<tarn::framework::Context, tarn::framework::ContextError>> context;
  const bool ran = tarn::framework::run_with_stack(kContextStack, "tarn-context",
                                                   [&] { context = tarn::desktop::build_context(builder.plugins()); });
  if (!ran) fail("unable to create thread with 8MiB stack");
  if (!context || !*context) {
    fail("building the application context failed: " + (context ? (*context).error().message : std::string("no context")));
  }

  auto error = builder.run(std::move(**context));
  fail("running Tarn: " + error.message);
}
