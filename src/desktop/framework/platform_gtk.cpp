// The GTK side of the platform: display, event loop, main-thread jobs.
#include "desktop/framework/platform.hpp"

#include <cstdlib>
#include <string>

#include <glib.h>
#include <gtk/gtk.h>

namespace tarn::framework::platform {
namespace {

using Job = std::function<void()>;

gboolean run_job(gpointer data) {
  (*static_cast<Job*>(data))();
  return G_SOURCE_REMOVE;
}

void drop_job(gpointer data) { delete static_cast<Job*>(data); }

}  // namespace

Result<void, PlatformError> init(const AppConfig& config) {
  // Names the hidden leader window too, which would otherwise carry the
  // program file's name.
  if (!config.identifier.empty()) g_set_prgname(config.identifier.c_str());
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* display = std::getenv("DISPLAY");
    return PlatformError{std::string("cannot open display: ") + (display ? display : "")};
  }
  return {};
}

void run_event_loop() {
  gtk_main();
  // gtk_main only comes back after gtk_main_quit, which nothing calls.
  std::abort();
}

void run_on_main(std::function<void()> job) {
  g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, run_job, new Job(std::move(job)), drop_job);
}

void queue_on_main(std::function<void()> job) {
  g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, run_job, new Job(std::move(job)), drop_job);
}

}  // namespace tarn::framework::platform
