#include "desktop/app/context.hpp"

#include "desktop/app/config.hpp"
#include "desktop/app/icon.hpp"

namespace tarn::desktop {

// The window files and the command permissions plug in here once they are
// built; until then every path answers the placeholder page and every call
// is let through.
Result<framework::Context, framework::ContextError> build_context(const std::vector<framework::Plugin>& plugins) {
  return framework::make_context(tarn_config(), tarn_icon(), framework::placeholder_page,
                                 framework::allow_every_command(), plugins);
}

}  // namespace tarn::desktop
