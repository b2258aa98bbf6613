#include "desktop/app/update_commands.hpp"

#include "desktop/app/config.hpp"
#include "desktop/framework/app.hpp"

namespace tarn::desktop {

// Without a live release feed no server is asked: there is never an update,
// so a check finds nothing and an install has nothing to install. The
// updater takes over both functions for a build with a live feed.
framework::CommandAnswer check_update(framework::App&) { return framework::json_answer("null"); }

framework::CommandAnswer install_update(framework::App&) {
  return framework::CommandError{"Tarn is already up to date"};
}

}  // namespace tarn::desktop
