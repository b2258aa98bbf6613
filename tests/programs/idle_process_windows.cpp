// A Windows program that does nothing until its standard input ends; tests
// copy it under other names and start it with chosen command lines. It writes
// one byte to its standard output once it runs, so that a test reads its
// records only when they are complete. Ending with the input (the test's end
// of the pipe) keeps a crashed test from leaving strays behind.
#include <windows.h>

int main() {
  DWORD written = 0;
  ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), "r", 1, &written, nullptr);
  const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
  char byte = 0;
  DWORD got = 0;
  while (::ReadFile(input, &byte, 1, &got, nullptr) && got > 0) {
  }
  return 0;
}
