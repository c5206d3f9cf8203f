/*
 * Matches names against wildcard patterns and reduces a path to its joined names, working on the
 * text alone.
 */
#include "language/names.h"

namespace lorvex {

bool HasWildcard(std::string_view name) {
  return name.find_first_of("*?") != name.npos;
}

bool WildcardMatch(std::string_view pattern, std::string_view name) {
  size_t p = 0, n = 0, starAt = std::string_view::npos, resumeAt = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starAt = p++;
      resumeAt = n;
    } else if (p < pattern.size() &&
               (pattern[p] == '?' || UpperCaseLetter(pattern[p]) == UpperCaseLetter(name[n]))) {
      ++p;
      ++n;
    } else if (starAt != std::string_view::npos) {
      // After a mismatch the latest star takes one more character and the rest is tried again:
      // "*ab" on "aab" fails at the second "a", then matches from offset 1. Earlier stars never
      // need widening, so one resume point is enough.
      p = starAt + 1;
      n = ++resumeAt;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool JoinPathNames(std::string_view path, bool wildcardInLast, std::string& joined) {
  joined.clear();
  if (path.empty() || KindOfPathByte(path[0]) == PathByte::Separator) return false;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = start;
    bool wildcard = false;
    for (; end < path.size(); ++end) {
      const PathByte kind = KindOfPathByte(path[end]);
      if (kind == PathByte::Plain) continue;
      if (kind == PathByte::Separator) break;
      // A drive mark ("x:") is refused with every other ":": this host has no drives.
      if (kind == PathByte::Refused) return false;
      wildcard = true;
    }
    const std::string_view name = path.substr(start, end - start);
    if (wildcard && !(wildcardInLast && end == path.size())) return false;
    if (name == "..") {
      if (joined.empty()) return false;
      const size_t slash = joined.rfind('/');
      // For "a/b/../c" this cuts "a/b" back to "a", and the result is "a/c".
      joined.resize(slash == std::string::npos ? 0 : slash);
    } else if (!name.empty() && name != ".") {
      if (!joined.empty()) joined += '/';
      joined.append(name);
    }
    start = end + 1;
  }
  // A path that cancels out, such as "a/..", names nothing and is refused.
  return !joined.empty();
}

}  // namespace lorvex
