/*
 * Finds the LFs that lack a CR, builds a copy with the CRs put in, and maps offsets in that copy
 * back to the file.
 */
#include "check/line_ends.h"

#include <algorithm>

namespace lorvex::check {

std::vector<uint64_t> BareLineFeeds(std::string_view bytes, uint64_t dataEnd) {
  std::vector<uint64_t> found;
  const size_t end = size_t(std::min<uint64_t>(dataEnd, bytes.size()));
  for (size_t i = bytes.find('\n'); i < end; i = bytes.find('\n', i + 1)) {
    if (i == 0 || bytes[i - 1] != '\r') found.push_back(i);
  }
  return found;
}

CrLfCopy CopyWithCrLf(std::string_view bytes, uint64_t dataEnd) {
  CrLfCopy copy;
  const std::vector<uint64_t> bare = BareLineFeeds(bytes, dataEnd);
  copy.bareLineFeeds = bare.size();
  // Here bytes stays empty and crLfLineEnds 0, so the caller has to test bareLineFeeds before
  // using either.
  if (bare.empty()) return copy;
  copy.bytes.reserve(bytes.size() + bare.size());
  size_t from = 0;
  for (const uint64_t at : bare) {
    copy.bytes.append(bytes.substr(from, size_t(at) - from));
    copy.insertedAt.push_back(copy.bytes.size());
    copy.bytes += '\r';
    from = size_t(at);
  }
  copy.bytes.append(bytes.substr(from));
  const size_t end = size_t(std::min<uint64_t>(dataEnd, bytes.size()));
  for (size_t i = bytes.find('\n'); i < end; i = bytes.find('\n', i + 1)) {
    copy.crLfLineEnds += i > 0 && bytes[i - 1] == '\r';
  }
  return copy;
}

uint64_t CrLfCopy::OriginalOffset(uint64_t copyOffset) const {
  // Counts the CRs put in strictly before the offset: "a\nb\n" gives insertedAt 1 and 4, so copy
  // offset 5, the second LF, becomes 5 - 2 = 3.
  const auto before = std::lower_bound(insertedAt.begin(), insertedAt.end(), copyOffset);
  return copyOffset - uint64_t(before - insertedAt.begin());
}

}  // namespace lorvex::check
