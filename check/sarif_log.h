// The checker's diagnostics as a SARIF 2.1.0 log: one run, a rule for every check, a result for
// every diagnostic with its place, related places and, where it is mechanical, its fix.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "check/diagnostics.h"

namespace lorvex::check {

// The result object of one diagnostic (its text already in UTF-8 where it came from a file).
std::string SarifResult(const Diagnostic& diagnostic);
std::string SarifNotification(Severity severity, const std::string& utf8Message,
                              const std::string& path);

void WriteSarifLog(std::ostream& out, const std::vector<std::string>& results,
                   const std::vector<std::string>& notifications, int exitStatus);

}  // namespace lorvex::check
