/*
 * Asks the kernel through getpid, which cannot fail.
 */
#include <unistd.h>

#include "desktop/framework/process_id.hpp"

namespace tarn::framework {

std::uint32_t current_process_id() { return static_cast<std::uint32_t>(::getpid()); }

}  // namespace tarn::framework
