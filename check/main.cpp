// lorvex-check: finds the mistakes in a game folder before anyone plays it.
#include <unistd.h>

#include <iostream>

#include "check/checker.h"

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  try {
    return lorvex::check::RunChecker(arguments, std::cout, std::cerr, isatty(STDOUT_FILENO) != 0);
  } catch (const std::exception& failure) {
    lorvex::check::ReportFailure(arguments, failure.what(), std::cout, std::cerr);
  }
  return lorvex::check::kExitUsage;
}
