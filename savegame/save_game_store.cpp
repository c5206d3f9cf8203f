// Saved games: "SAVES/" + name + ".inv" holds a copy of the inventory, ".sav" the score and the
// room. Each file is written under a temporary name and moved onto its name in one step, so a
// failed or killed save never leaves half a file and never loses the save that was there.
#include "savegame/save_game_store.h"

#include <string>

#include "console/console.h"
#include "console/field_reader.h"
#include "console/file_channel.h"
#include "console/game_files.h"
#include "console/numbers.h"
#include "flow/failure_trap.h"
#include "flow/game_state.h"
#include "inventory/inventory_store.h"
#include "room/room_entry.h"

namespace lorvex {

namespace {
// A save name is a name, not a path: it may not reach into another folder.
bool IsPlainName(const std::string& name) {
  return name.find_first_of("/\\") == std::string::npos;
}

// Writes a whole save under temporary names, then moves both into place. Runs under the save
// trap: every failing step only notes the failure, and the save stops at the first one.
bool WriteSaveFiles(GameState& state, const std::string& name) {
  const std::string inventoryPath = SavedInventoryPath(state.gameFolder, name);
  const std::string statePath = SavedStatePath(state.gameFolder, name);
  const std::string inventoryTemporary = TemporaryOf(inventoryPath);
  const std::string stateTemporary = TemporaryOf(statePath);
  auto ok = [&] { return !state.trap.saveFailed; };

  if (!IsPlainName(name)) RaiseFailure(state, kBadFileName);
  if (ok()) OpenChannel(state, InventoryPath(state.gameFolder), kSaveChannel, ChannelMode::Read);
  if (ok()) OpenChannel(state, inventoryTemporary, kCopyChannel, ChannelMode::Write);
  if (ok() && !CopyItems(state, kSaveChannel, kCopyChannel)) state.trap.saveFailed = true;
  if (ok()) SyncChannel(state, kCopyChannel);
  CloseChannel(state, kSaveChannel);
  if (ok()) CloseChannel(state, kCopyChannel);
  CloseChannel(state, kCopyChannel);
  Trace(state, "saving ./" + state.gameFolder + "/" + name + ".sav");
  if (ok()) OpenChannel(state, stateTemporary, kSaveChannel, ChannelMode::Write);
  if (ok()) WriteLine(state, kSaveChannel, NumberToText(state.score));
  if (ok()) WriteLine(state, kSaveChannel, state.currentRoomId);
  if (ok()) SyncChannel(state, kSaveChannel);
  if (ok()) CloseChannel(state, kSaveChannel);
  CloseChannel(state, kSaveChannel);
  if (ok()) ReplaceFile(state, inventoryTemporary, inventoryPath);
  if (ok()) ReplaceFile(state, stateTemporary, statePath);
  return ok();
}
}  // namespace

void SaveGame(GameState& state, const std::string& saveName) {
  const Trap previous = state.trap.armed;
  ArmTrap(state, Trap::Save);
  state.trap.saveFailed = false;
  const bool saved = WriteSaveFiles(state, saveName);
  state.trap.saveFailed = false;
  ArmTrap(state, previous);
  PrintLine(state, saved ? "Game saved as " + saveName + "." : "Savegame could not be written.");
}

void LoadGame(GameState& state, const std::string& saveName) {
  ArmTrap(state, Trap::Load);
  if (!IsPlainName(saveName)) RaiseFailure(state, kBadFileName);
  OpenChannel(state, SavedInventoryPath(state.gameFolder, saveName), kSaveChannel,
              ChannelMode::Read);
  // The saved inventory is copied beside the live one and moved over it in one step, so a load
  // that fails while copying leaves the inventory of the game in progress as it was. Once moved
  // in, the saved inventory stays, also when the state file that follows cannot be read.
  OpenChannel(state, kScratchFile, kCopyChannel, ChannelMode::Write);
  CopyItems(state, kSaveChannel, kCopyChannel);
  SyncChannel(state, kCopyChannel);
  CloseChannel(state, kSaveChannel);
  CloseChannel(state, kCopyChannel);
  ReplaceFile(state, kScratchFile, InventoryPath(state.gameFolder));
  state.inventoryExists = 1;

  const std::string statePath = SavedStatePath(state.gameFolder, saveName);
  Trace(state, "loading " + statePath);
  OpenChannel(state, statePath, kSaveChannel, ChannelMode::Read);
  ReadIntegerField(state, kSaveChannel, state.score);
  Trace(state, NumberToText(state.score));
  std::string roomId;
  ReadField(state, kSaveChannel, roomId);
  Trace(state, roomId);
  CloseChannel(state, kSaveChannel);
  CloseChannel(state, kRoomChannel);
  EnterRoom(state, roomId);
}

}  // namespace lorvex
