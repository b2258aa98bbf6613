// Thread names on Windows: the thread's description, which debuggers and
// process tools show. Windows keeps names of any length. The call is looked up
// at run time: Windows before 10 (1607) lacks it, and a program importing it
// would not start there.
#include <windows.h>

#include <string>

#include "common/text.hpp"
#include "server/http/thread_name.hpp"

namespace tarn::server {

void set_current_thread_name(const std::string& name) {
  using SetThreadDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
  const HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
  if (kernel == nullptr) return;
  const auto set_description =
      reinterpret_cast<SetThreadDescription>(reinterpret_cast<void*>(::GetProcAddress(kernel, "SetThreadDescription")));
  if (set_description == nullptr) return;
  const std::u16string units = to_utf16(name);
  const std::wstring wide(units.begin(), units.end());
  set_description(::GetCurrentThread(), wide.c_str());
}

}  // namespace tarn::server
