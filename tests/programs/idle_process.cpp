// A program that does nothing until it is killed; tests copy it under other
// names to stand in for processes they look for in the process table.
#include <unistd.h>

#include <chrono>
#include <thread>

int main() {
  // Ending with the parent keeps a crashed test from leaving strays behind.
  const pid_t parent = ::getppid();
  while (::getppid() == parent) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return 0;
}
