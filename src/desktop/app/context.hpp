// Tarn's application context: its configuration, icon, window files and
// the command checks, with the plugins the process entry registered.
#pragma once

#include <vector>

#include "common/result.hpp"
#include "desktop/framework/context.hpp"

namespace tarn::desktop {

Result<framework::Context, framework::ContextError> build_context(const std::vector<framework::Plugin>& plugins);

}  // namespace tarn::desktop
