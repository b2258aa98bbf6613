// The running program's process id, as the system's process tools show it.
#pragma once

#include <cstdint>

namespace tarn::framework {

std::uint32_t current_process_id();

}  // namespace tarn::framework
