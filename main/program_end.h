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
  // What was written to standard output goes out before the line that says why it ended.
  auto report = [&](const char* failed, const char* what) {
    restoreTerminal();
    std::fflush(stdout);
    std::fputs("lorvex: ", errors);
    std::fputs(failed, errors);
    if (what != nullptr) {
      std::fputs(": ", errors);
      std::fputs(what, errors);
    }
    std::fputc('\n', errors);
  };
  try {
    body();
  } catch (const std::bad_alloc&) {
    // Memory ran out (a limit set on the process): an end like any other.
    report("out of memory", nullptr);
  } catch (const std::exception& failure) {
    // Reported within the handler: the text lives as long as the exception.
    report("unexpected failure", failure.what());
  } catch (...) {
    report("unexpected failure", nullptr);
  }
  return kProgramExitStatus;
}

}  // namespace lorvex
