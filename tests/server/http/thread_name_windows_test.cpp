// Thread names on Windows, read back from the thread's description.
#include <windows.h>

#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "common/text.hpp"
#include "server/http/thread_name.hpp"

namespace tarn::server {
namespace {

std::string current_thread_description() {
  using GetThreadDescription = HRESULT(WINAPI*)(HANDLE, PWSTR*);
  // Looked up at run time, so the test still loads where kernel32 lacks the function. The text
  // returned then equals none of the tested names, and the comparison fails.
  const auto get_description = reinterpret_cast<GetThreadDescription>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "GetThreadDescription")));
  if (get_description == nullptr) return "no GetThreadDescription";
  PWSTR description = nullptr;
  if (FAILED(get_description(::GetCurrentThread(), &description))) return "unreadable";
  // Copied before LocalFree, because the system allocates the description and the caller has to
  // free it.
  const std::wstring wide = description;
  ::LocalFree(description);
  // wchar_t is 16 bits on Windows, so copying unit by unit keeps surrogate pairs: the emoji
  // travels as two units.
  return from_utf16_lossy(std::u16string(wide.begin(), wide.end()));
}

TEST(ThreadName, IsSetWholeAndReadBack) {
  // Windows keeps names of any length, and any text.
  for (const std::string name : {"tarn-server", "tarn-http-12", "a name longer than fifteen characters",
                                 "Zo\xC3\xAB \xF0\x9F\x98\x80"}) {
    std::string seen;
    // join() comes before the comparison, so the write to seen has finished when it is read.
    std::thread([&] {
      set_current_thread_name(name);
      seen = current_thread_description();
    }).join();
    EXPECT_EQ(seen, name);
  }
}

}  // namespace
}  // namespace tarn::server
