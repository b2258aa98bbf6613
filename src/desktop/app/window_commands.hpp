// The window's commands, as the framework hands them over.
#pragma once

#include <string>

#include "desktop/framework/command.hpp"

namespace tarn::framework {
class App;
}

namespace tarn::desktop {

framework::CommandOutcome dispatch_window_command(framework::App& app, const std::string& name,
                                                  const std::string& args_json, const framework::Caller& caller);

}  // namespace tarn::desktop
