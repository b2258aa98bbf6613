// The window's two update commands, each behind one function that runs on
// the framework's thread pool and gives the command's answer.
#pragma once

#include "desktop/framework/command.hpp"

namespace tarn::framework {
class App;
}

namespace tarn::desktop {

// null, an `UpdateInfo`, or the check's error text.
framework::CommandAnswer check_update(framework::App& app);

// null (a successful install ends the process first), or the error text.
framework::CommandAnswer install_update(framework::App& app);

}  // namespace tarn::desktop
