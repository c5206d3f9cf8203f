// The name rules of the file channels: which paths are allowed, and which file on disk a name
// means when names are matched without regard to the letter case of a to z. The rules themselves
// are the game language's (language/names.h); this applies them to the host's folders.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/file_system.h"
#include "language/names.h"

namespace lorvex {

struct GameState;

// The names of a path joined as JoinPathNames does, or false for a path it refuses or for one
// built inside the game folder that leaves it.
bool CheckedPath(const GameState& state, std::string_view path, bool wildcardInLast,
                 std::string& joined);

std::string JoinPath(const std::string& folder, const std::string& name);

// The entry a name means in a folder listing: the exact name, or else the first in byte order
// of those that differ from it only in letter case.
const FolderEntry* FindEntry(const std::vector<FolderEntry>& entries, const std::string& name);

struct ResolvedPath {
  std::string folder;    // the folders as found on disk, "" for the current directory
  std::string fullName;  // folder + the file's name as found, or as built when it is missing
  std::string builtName;
  std::optional<FolderEntry> entry;  // the file's entry, when there is one
  std::vector<FolderEntry> listing;  // the file's folder
};

// What a resolution needs of the last name's folder: its one entry, or every entry (for a
// pattern, or for every spelling of a name).
enum class LastFolder { Entry, WholeListing };

// Looks up every name of a checked path (names joined by "/") on disk, one host call a name: the
// name as spelled when it is there, otherwise the folder's listing for a spelling that differs
// only in letter case. A folder that is missing (or is a file) is FolderMissing; a missing last
// name is not a failure here.
HostError Resolve(GameState& state, std::string_view checked, ResolvedPath& out,
                  LastFolder need = LastFolder::Entry);

}  // namespace lorvex
