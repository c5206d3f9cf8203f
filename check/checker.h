// The authors' checker as a whole: options, the checks over each game folder, the room map, the
// walkthrough and the exit status.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace lorvex::check {

constexpr int kExitClean = 0;
constexpr int kExitErrors = 1;
constexpr int kExitUsage = 2;

// Runs the checker with the command-line arguments (without the program name). Diagnostics and
// the summary go to out, or to err when --map or --walkthrough write their own output to out.
int RunChecker(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err,
               bool outIsTerminal);

}  // namespace lorvex::check
