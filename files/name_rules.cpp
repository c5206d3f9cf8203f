// The name rules: a path is split into names and checked before any host call, and each name is
// matched on disk without regard to the letter case of a to z. No path may leave the current
// directory, nor the game folder for a path built inside it.
#include "files/name_rules.h"

#include <array>

#include "state/game_state.h"
#include "host/host.h"

namespace lorvex {

namespace {

char UpperAscii(char c) {
  return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}

// What a byte of a path is to the name rules, looked up in one table.
enum class PathByte : unsigned char { Plain, Separator, Refused, Wildcard };

constexpr std::array<PathByte, 256> kPathBytes = [] {
  std::array<PathByte, 256> table{};
  for (int c = 0; c < 0x20; ++c) table[size_t(c)] = PathByte::Refused;
  for (unsigned char c : std::string_view("\"+,:;<=>[]|")) table[c] = PathByte::Refused;
  table[size_t('/')] = table[size_t('\\')] = PathByte::Separator;
  table[size_t('*')] = table[size_t('?')] = PathByte::Wildcard;
  return table;
}();

PathByte KindOf(char c) {
  return kPathBytes[static_cast<unsigned char>(c)];
}

bool IsSeparator(char c) {
  return KindOf(c) == PathByte::Separator;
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

// The names of a path joined by "/", after "." and "..", built in one pass into joined. False
// for a path the rules refuse: an empty one, one from the root or a drive, one with a refused
// character or a wildcard where none may stand, one whose ".." climbs above the current
// directory.
bool JoinNames(std::string_view path, bool wildcardInLast, std::string& joined) {
  joined.clear();
  if (path.empty() || IsSeparator(path[0])) return false;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = start;
    bool wildcard = false;
    for (; end < path.size(); ++end) {
      const PathByte kind = KindOf(path[end]);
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
      joined.resize(slash == std::string::npos ? 0 : slash);
    } else if (!name.empty() && name != ".") {
      if (!joined.empty()) joined += '/';
      joined.append(name);
    }
    start = end + 1;
  }
  return !joined.empty();
}

}  // namespace

// The path checked by the name rules. A path the program builds inside the game folder
// ("./" + folder + "/...") must also stay inside that folder after "..", so that a room
// identifier or a save name cannot reach another game's files or the player's own.
bool CheckedPath(const GameState& state, std::string_view path, bool wildcardInLast,
                 std::string& joined) {
  if (!JoinNames(path, wildcardInLast, joined)) return false;
  const std::string& folder = state.gameFolder;
  const bool builtInGame = !folder.empty() && path.size() > folder.size() + 2 &&
                           path.substr(0, 2) == "./" && path.substr(2, folder.size()) == folder &&
                           path[folder.size() + 2] == '/';
  if (!builtInGame) return true;
  // The folder's names must begin the path's, and at least one name must follow them. Both are
  // joined by "/", which no name holds, so the one comparison compares name by name.
  std::string folderNames;
  if (!JoinNames(folder, false, folderNames)) return false;
  if (!(joined.size() > folderNames.size() && joined[folderNames.size()] == '/' &&
        SameIgnoringCase(std::string_view(joined).substr(0, folderNames.size()), folderNames)))
    return false;
  // Once the game folder is held, its names are the held folder's as found on disk: the host
  // resolves those from the folder it holds.
  const ChannelTable& channels = state.channels;
  if (!channels.heldFolder.empty() && channels.heldFor == folder)
    joined.replace(0, folderNames.size(), channels.heldFolder);
  return true;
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

HostError Resolve(GameState& state, std::string_view checked, ResolvedPath& out, LastFolder need) {
  static const std::string kCurrentFolder = ".";
  FileSystem& files = *state.host->files;
  std::string folder;
  std::string name;
  std::vector<FolderEntry> listing;
  for (size_t start = 0; start <= checked.size();) {
    size_t end = checked.find('/', start);
    const bool last = end == std::string_view::npos;
    if (last) end = checked.size();
    name.assign(checked.substr(start, end - start));
    start = end + 1;
    const std::string& at = folder.empty() ? kCurrentFolder : folder;
    const bool whole = need == LastFolder::WholeListing && last;
    listing.clear();  // its storage is used again for each name
    if (HostError error = whole ? files.ListFolder(at, listing) : files.LookUp(at, name, listing);
        error != HostError::None) {
      return error;
    }
    const FolderEntry* entry = FindEntry(listing, name);
    if (!last) {
      if (entry == nullptr || !entry->isFolder) return HostError::FolderMissing;
      if (!folder.empty()) folder += '/';
      folder += entry->name;
      continue;
    }
    out.fullName = JoinPath(folder, entry != nullptr ? entry->name : name);
    if (entry != nullptr) out.entry = *entry;
    out.folder = std::move(folder);
    out.builtName = std::move(name);
    out.listing = std::move(listing);
    break;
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
