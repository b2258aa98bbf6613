// Names the calling thread, so that debuggers and process tools show it.
#pragma once

#include <string>

namespace tarn::server {

// Best effort: a name the system refuses leaves the thread unnamed.
void set_current_thread_name(const std::string& name);

}  // namespace tarn::server
