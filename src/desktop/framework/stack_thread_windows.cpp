// The thread with a chosen stack on Windows: the size is reserved for the new
// thread, which is named as the server names its own.
#include <windows.h>

#include "common/windows_handle.hpp"
#include "desktop/framework/stack_thread.hpp"
#include "server/http/thread_name.hpp"

namespace tarn::framework {
namespace {

struct Start {
  std::function<void()> job;
  std::string name;
};

DWORD WINAPI run(void* data) {
  auto* start = static_cast<Start*>(data);
  server::set_current_thread_name(start->name);
  start->job();
  return 0;
}

}  // namespace

bool run_with_stack(std::size_t stack_bytes, const std::string& name, std::function<void()> job) {
  Start start{std::move(job), name};
  const WindowsHandle thread(
      ::CreateThread(nullptr, stack_bytes, run, &start, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr));
  if (!thread.valid()) return false;
  ::WaitForSingleObject(thread.get(), INFINITE);
  return true;
}

}  // namespace tarn::framework
