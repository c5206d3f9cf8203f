// Files saved with LF line ends: the player runs their lines together, which the checker
// reports once per file; every other check reads such a file as if its lines ended in CR LF, so
// that one mistake gives one report.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lorvex::check {

struct CrLfCopy {
  std::string bytes;                 // the file with a CR put before every LF that has none
  std::vector<uint64_t> insertedAt;  // where each CR was put, in the copy, in order
  uint64_t bareLineFeeds = 0;
  uint64_t crLfLineEnds = 0;

  // The offset in the file on disk of a byte of the copy (an inserted CR: its LF).
  uint64_t OriginalOffset(uint64_t copyOffset) const;
};

// The offsets of the LFs before dataEnd that no CR precedes.
std::vector<uint64_t> BareLineFeeds(std::string_view bytes, uint64_t dataEnd);

// The copy read in place of the file, or one with no CR inserted when none is needed.
CrLfCopy CopyWithCrLf(std::string_view bytes, uint64_t dataEnd);

}  // namespace lorvex::check
