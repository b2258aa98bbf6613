/*
 * Asks Windows directly; the DWORD needs no cast.
 */
#include <windows.h>

#include "desktop/framework/process_id.hpp"

namespace tarn::framework {

std::uint32_t current_process_id() { return ::GetCurrentProcessId(); }

}  // namespace tarn::framework
