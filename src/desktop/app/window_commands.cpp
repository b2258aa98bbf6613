#include "desktop/app/window_commands.hpp"

namespace tarn::desktop {

// The commands arrive one by one; every other name is unknown.
framework::CommandOutcome dispatch_window_command(framework::App&, const std::string& name, const std::string&,
                                                  const framework::Caller&) {
  return framework::CommandAnswer(framework::command_not_found(name));
}

}  // namespace tarn::desktop
