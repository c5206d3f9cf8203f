// The name rules: a path is split into names and checked before any host call, and each name is
// matched on disk without regard to the letter case of a to z. No path may leave the current
// directory, nor the game folder for a path built inside it.
#include "files/name_rules.h"

#include "host/host.h"
#include "state/game_state.h"

namespace lorvex {

// The path checked by the name rules. A path the program builds inside the game folder
// ("./" + folder + "/...") must also stay inside that folder after "..", so that a room
// identifier or a save name cannot reach another game's files or the player's own.
bool CheckedPath(const GameState& state, std::string_view path, bool wildcardInLast,
                 std::string& joined) {
  if (!JoinPathNames(path, wildcardInLast, joined)) return false;
  const std::string& folder = state.gameFolder;
  const bool builtInGame = !folder.empty() && path.size() > folder.size() + 2 &&
                           path.substr(0, 2) == "./" && path.substr(2, folder.size()) == folder &&
                           path[folder.size() + 2] == '/';
  if (!builtInGame) return true;
  // The folder's names must begin the path's, and at least one name must follow them. Both are
  // joined by "/", which no name holds, so the one comparison compares name by name.
  std::string folderNames;
  if (!JoinPathNames(folder, false, folderNames)) return false;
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

const FolderEntry* FindEntry(const std::vector<FolderEntry>& entries, const std::string& name) {
  return FindByName(entries, name,
                    [](const FolderEntry& entry) -> std::string_view { return entry.name; });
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

}  // namespace lorvex
