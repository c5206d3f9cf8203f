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
// No error was found, but the exploration stopped at the state or memory limit: some verdicts
// hold only within what was explored.
constexpr int kExitLimit = 3;
constexpr int kExitFixFailed = 4;  // --fix could not write a file (it is left as it was)

// Runs the checker with the command-line arguments (without the program name). Diagnostics and
// the summary go to out, or to err when --map, --walkthrough or --fix --dry-run write their own
// output to out. --version and --help write to out.
int RunChecker(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err,
               bool outIsTerminal);

// A failure of the program itself, in the output format the arguments ask for.
void ReportFailure(const std::vector<std::string>& arguments, const std::string& message,
                   std::ostream& out, std::ostream& err);

}  // namespace lorvex::check
