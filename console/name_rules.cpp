// The name rules: a path is split into names and checked before any host call, and each name is
// matched on disk without regard to the letter case of a to z. No path may leave the current
// directory, nor the game folder for a path built inside it.
#include "console/name_rules.h"

#include <cstring>

#include "flow/game_state.h"
#include "host/host.h"

namespace lorvex {

namespace {

char UpperAscii(char c) {
  return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}

bool IsRefused(unsigned char c) {
  return c < 0x20 || std::strchr("\"+,:;<=>[]|", c) != nullptr;
}

bool IsSeparator(char c) {
  return c == '/' || c == '\\';
}

}  // namespace

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
  }
  return true;
}

bool HasWildcard(std::string_view name) {
  return name.find_first_of("*?") != name.npos;
}

namespace {

// Splits a path into its names, applying "." and "..". Gives nothing for a path the rules
// refuse: an empty one, one from the root or a drive, one with a refused character or a
// wildcard where none may stand, one whose ".." climbs above the current directory.
std::optional<std::vector<std::string>> SplitPath(std::string_view path, bool wildcardInLast) {
  if (path.empty() || IsSeparator(path[0])) return std::nullopt;
  // A drive mark ("x:") is refused with every other ":": this host has no drives.
  for (unsigned char c : path) {
    if (IsRefused(c)) return std::nullopt;
  }
  std::vector<std::string> names;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = start;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    const std::string_view name = path.substr(start, end - start);
    const bool last = end == path.size();
    if (HasWildcard(name) && !(wildcardInLast && last)) return std::nullopt;
    if (name == "..") {
      if (names.empty()) return std::nullopt;
      names.pop_back();
    } else if (!name.empty() && name != ".") {
      names.emplace_back(name);
    }
    start = end + 1;
  }
  if (names.empty()) return std::nullopt;
  return names;
}

}  // namespace

// The names of a path, checked by the name rules. A path the program builds inside the game
// folder ("./" + folder + "/...") must also stay inside that folder after "..", so that a room
// identifier or a save name cannot reach another game's files or the player's own.
std::optional<std::vector<std::string>> CheckedNames(const GameState& state, std::string_view path,
                                                     bool wildcardInLast) {
  auto names = SplitPath(path, wildcardInLast);
  if (!names) return std::nullopt;
  const std::string& folder = state.gameFolder;
  const std::string prefix = "./" + folder + "/";
  if (!folder.empty() && path.substr(0, prefix.size()) == prefix) {
    const auto folderNames = SplitPath(folder, false);
    if (!folderNames || names->size() <= folderNames->size()) return std::nullopt;
    for (size_t i = 0; i < folderNames->size(); ++i) {
      if (!SameIgnoringCase((*folderNames)[i], (*names)[i])) return std::nullopt;
    }
  }
  return names;
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  return folder.empty() ? name : folder + "/" + name;
}

// The entry that a name means in a folder listing. An exact match wins. Otherwise, of the entries
// whose names differ from it only in the case of a to z, the one first in byte order is taken: on
// a case-sensitive disk several may exist, and always choosing the same one means every open,
// delete and rename of that name reaches the same file.
const FolderEntry* FindEntry(const std::vector<FolderEntry>& entries, const std::string& name) {
  const FolderEntry* best = nullptr;
  for (const FolderEntry& entry : entries) {
    if (entry.name == name) return &entry;
    if (SameIgnoringCase(entry.name, name) && (best == nullptr || entry.name < best->name)) {
      best = &entry;
    }
  }
  return best;
}

HostError Resolve(GameState& state, const std::vector<std::string>& names, ResolvedPath& out,
                  LastFolder need) {
  FileSystem& files = *state.host->files;
  std::string folder;
  for (size_t i = 0; i < names.size(); ++i) {
    std::vector<FolderEntry> listing;
    const std::string at = folder.empty() ? "." : folder;
    const bool whole = need == LastFolder::WholeListing && i + 1 == names.size();
    if (HostError error =
            whole ? files.ListFolder(at, listing) : files.LookUp(at, names[i], listing);
        error != HostError::None) {
      return error;
    }
    const FolderEntry* entry = FindEntry(listing, names[i]);
    if (i + 1 < names.size()) {
      if (entry == nullptr || !entry->isFolder) return HostError::FolderMissing;
      folder = JoinPath(folder, entry->name);
      continue;
    }
    out.folder = folder;
    out.builtName = names[i];
    if (entry != nullptr) out.entry = *entry;
    out.fullName = JoinPath(folder, entry != nullptr ? entry->name : names[i]);
    out.listing = std::move(listing);
  }
  return HostError::None;
}

// '*' stands for any characters and '?' for any one; letters a to z match either case.
bool WildcardMatch(std::string_view pattern, std::string_view name) {
  size_t p = 0, n = 0, starAt = std::string_view::npos, resumeAt = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starAt = p++;
      resumeAt = n;
    } else if (p < pattern.size() &&
               (pattern[p] == '?' || UpperAscii(pattern[p]) == UpperAscii(name[n]))) {
      ++p;
      ++n;
    } else if (starAt != std::string_view::npos) {
      p = starAt + 1;
      n = ++resumeAt;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace lorvex
