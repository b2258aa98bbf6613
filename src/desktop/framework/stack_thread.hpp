// A short-lived thread with a stack of a chosen size, for work that needs
// more stack than the main thread has.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace tarn::framework {

// Runs `job` on a new thread named `name` with `stack_bytes` of stack and
// waits for it to end; false when the thread cannot be created.
bool run_with_stack(std::size_t stack_bytes, const std::string& name, std::function<void()> job);

}  // namespace tarn::framework
