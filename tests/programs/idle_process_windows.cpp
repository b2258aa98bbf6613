// A Windows program that does nothing until its standard input ends; tests
// copy it under other names and start it with chosen command lines. Ending
// with the input (the test's end of the pipe) keeps a crashed test from
// leaving strays behind.
#include <windows.h>

int main() {
  const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
  char byte = 0;
  DWORD got = 0;
  while (::ReadFile(input, &byte, 1, &got, nullptr) && got > 0) {
  }
  return 0;
}
