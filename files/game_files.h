// The game's files: the channel each role uses and the path of every file, built in one place.
#pragma once

#include <string>

namespace lorvex {

// The channel of each role. A number may serve two roles that are never active at once.
enum GameChannel : int {
  kHeaderChannel = 1,        // the header file while a game loads
  kRoomChannel = 1,          // then the current room file, for as long as the player is in it
  kInventoryChannel = 2,     // reads and appends the inventory file
  kSaveChannel = 2,          // reads and writes the saved-game files
  kCopyChannel = 3,          // the write side of every copy
  kCreateChannel = 4,        // creates a missing inventory file
  kClearChannel = 5,         // empties the inventory file at game start
  kGlobalActionChannel = 5,  // the global action file during one lookup
};

inline std::string GameFolderPath(const std::string& folder) {
  return "./" + folder;
}
inline std::string GameFilePath(const std::string& folder, const std::string& name) {
  return "./" + folder + "/" + name;
}
inline std::string HeaderPath(const std::string& folder) {
  return GameFilePath(folder, "int.vex");
}
inline std::string RoomPath(const std::string& folder, const std::string& roomId) {
  return GameFilePath(folder, "rooms/" + roomId + ".rm");
}
inline std::string GlobalActionsPath(const std::string& folder) {
  return GameFilePath(folder, "act.vex");
}
inline std::string InventoryPath(const std::string& folder) {
  return GameFilePath(folder, "inv.vex");
}
// The scratch file of every copy onto the inventory: beside it, so that the move into place is
// one rename on one file system, and no two games ever share it.
inline std::string InventoryScratchPath(const std::string& folder) {
  return GameFilePath(folder, "tmpinv");
}

// A saved game is a pair: the inventory copy and the state (score and room).
inline constexpr const char* kSavedInventoryExtension = ".inv";
inline constexpr const char* kSavedStateExtension = ".sav";
inline constexpr const char* kCommitRecordExtension = ".cmt";
inline constexpr const char* kTemporarySuffix = ".tmp";
inline std::string SavesFolderPath(const std::string& folder) {
  return GameFilePath(folder, "SAVES/");
}
inline std::string SavedInventoryPath(const std::string& folder, const std::string& name) {
  return SavesFolderPath(folder) + name + kSavedInventoryExtension;
}
inline std::string SavedStatePath(const std::string& folder, const std::string& name) {
  return SavesFolderPath(folder) + name + kSavedStateExtension;
}
// Says that both temporaries of a save are whole, until both are renamed into place.
inline std::string SaveCommitRecordPath(const std::string& folder, const std::string& name) {
  return SavesFolderPath(folder) + name + kCommitRecordExtension;
}
// Where a save is written before it replaces the pair.
inline std::string TemporaryOf(const std::string& path) {
  return path + kTemporarySuffix;
}

}  // namespace lorvex
