// How the program ends when something fails that nothing else caught: the terminal is given back,
// one line on standard error says what failed, and the exit status is the same as on every other
// end, so a script or a screen reader's wrapper never takes an ending for an error of its own.
#pragma once

#include <cstdio>
#include <exception>
#include <new>

namespace lorvex {

// The program's exit status on every end.
constexpr int kProgramExitStatus = 0;

// Runs the program's body; an exception that leaves it is reported on errors after
// restoreTerminal() has given the terminal back and what was written to standard output is out.
template <typename Body, typename RestoreTerminal>
int RunToAnOrderlyEnd(Body&& body, RestoreTerminal&& restoreTerminal, std::FILE* errors) {
  const char* what = nullptr;
  try {
    body();
    return kProgramExitStatus;
  } catch (const std::bad_alloc&) {
    // Memory ran out (a limit set on the process): an end like any other.
    restoreTerminal();
    std::fflush(stdout);
    std::fputs("lorvex: out of memory\n", errors);
    return kProgramExitStatus;
  } catch (const std::exception& failure) {
    what = failure.what();
    restoreTerminal();
  } catch (...) {
    restoreTerminal();
  }
  std::fflush(stdout);
  if (what != nullptr) {
    std::fprintf(errors, "lorvex: unexpected failure: %s\n", what);
  } else {
    std::fputs("lorvex: unexpected failure\n", errors);
  }
  return kProgramExitStatus;
}

}  // namespace lorvex
