// --fix: the fix-its that are mechanical and safe, applied to the game's files in place, each
// file through a temporary beside it and a rename, so that a file is either as it was or wholly
// fixed; --fix --dry-run shows the same changes as a unified diff.
#pragma once

#include <string>
#include <vector>

#include "check/diagnostics.h"
#include "check/game_model.h"

namespace lorvex::check {

struct FileFix {
  const SourceFile* file = nullptr;
  std::string fixed;                // the file's bytes after the changes
  std::vector<std::string> checks;  // the checks whose fixes were applied, in order
  size_t changes = 0;               // the diagnostics fixed
  size_t leftOut = 0;  // fixes that met an earlier one's changes (another run applies them)
};

// The changes of the diagnostics gathered by file; files without a change are left out.
std::vector<FileFix> PlanFixes(const std::vector<Diagnostic>& diagnostics);

// The changes of one file as a unified diff with three lines of context. Lines are compared as
// they are, line ends included; asShown turns every byte into its code-page glyph (for a
// terminal), otherwise the bytes are written as they are (for patch).
std::string UnifiedDiff(const std::string& path, const std::string& before,
                        const std::string& after, bool asShown);

// Replaces the file at path with bytes: written to a temporary in the same folder, flushed to
// the disk, given the file's permissions, then renamed over it. The file must still hold
// expected (what the check read); false with the reason otherwise, the file untouched.
bool ReplaceFile(const std::string& path, const std::string& expected, const std::string& bytes,
                 std::string& problem);

}  // namespace lorvex::check
