// Saved games: "SAVES/" + name + ".inv" holds a copy of the inventory, ".sav" the score and the
// room. The pair is replaced as one unit: both files are written and synced under temporary
// names, then a commit record ("SAVES/" + name + ".cmt") says that they are whole, then both are
// renamed into place and the record goes. Whoever finds a record (a later save or load of the
// name, the start of a game) completes the renames first, so after a kill at any instant the
// name loads either the old pair or the new one, never one file of each.
#include "savegame/save_game_store.h"

#include <cstring>
#include <initializer_list>
#include <string>

#include "console/console.h"
#include "files/field_reader.h"
#include "files/file_channel.h"
#include "files/game_files.h"
#include "files/name_rules.h"
#include "files/numbers.h"
#include "inventory/inventory_store.h"
#include "state/control.h"
#include "state/failure_trap.h"
#include "state/game_state.h"

namespace lorvex {

namespace {
// The files of one saved game: the pair, their temporaries and the commit record.
struct SaveFiles {
  std::string inventory, state, inventoryTemporary, stateTemporary, record;
  SaveFiles(const GameState& game, const std::string& name)
      : inventory(SavedInventoryPath(game.gameFolder, name)),
        state(SavedStatePath(game.gameFolder, name)),
        inventoryTemporary(TemporaryOf(inventory)),
        stateTemporary(TemporaryOf(state)),
        record(SaveCommitRecordPath(game.gameFolder, name)) {}
};

// A save name is a name, not a path: it may not reach into another folder. It may not be empty
// either: its files would be the hidden ".inv" and ".sav", which no listing of the folder shows,
// so the start-up recovery could never find a save of it cut short.
bool IsPlainName(const std::string& name) {
  return !name.empty() && name.find_first_of("/\\") == std::string::npos;
}

// The save name whose file this is: the name less the extension, or empty when the file is no
// file of a save. A name may itself hold dots ("A.B"), so only the end is cut, never the first
// dot.
std::string SaveNameOfFile(const std::string& fileName,
                           std::initializer_list<const char*> extensions) {
  for (const char* extension : extensions) {
    const size_t length = std::strlen(extension);
    if (fileName.size() > length &&
        SameIgnoringCase(std::string_view(fileName).substr(fileName.size() - length), extension))
      return fileName.substr(0, fileName.size() - length);
  }
  return std::string();
}

// Finishes a save that was cut short after its record was written: the temporaries still there
// are moved into place, then the record goes. Doing it twice does no harm. False when a step
// failed; the record then stays for the next attempt.
bool CompleteRecordedSave(GameState& state, const SaveFiles& files) {
  bool recorded = false;
  if (!StepSucceeded(state, [&] { recorded = FileExists(state, files.record); })) return false;
  if (!recorded) return true;
  const std::pair<const std::string*, const std::string*> moves[] = {
      {&files.inventoryTemporary, &files.inventory}, {&files.stateTemporary, &files.state}};
  for (const auto& move : moves) {
    bool present = false;
    if (!StepSucceeded(state, [&] { present = FileExists(state, *move.first); })) return false;
    if (present && !StepSucceeded(state, [&] { ReplaceFile(state, *move.first, *move.second); }))
      return false;
  }
  // The record's removal reaches the disk before anything new is written under the name: a
  // record that a power cut brought back would move the next save's temporaries in half made.
  return StepSucceeded(state, [&] {
    RemoveFile(state, files.record);
    SyncFolderOf(state, files.record);
  });
}

// Removes what a failed save leaves: its temporaries, never the pair.
void RemoveTemporaries(GameState& state, const SaveFiles& files) {
  CloseChannel(state, kSaveChannel);
  CloseChannel(state, kCopyChannel);
  RemoveFile(state, files.inventoryTemporary);
  RemoveFile(state, files.stateTemporary);
}

// Writes a whole save. Runs under the save trap: every failing step only notes the failure, and
// the save stops at the first one.
bool WriteSaveFiles(GameState& state, const std::string& name) {
  const SaveFiles files(state, name);
  auto ok = [&] { return !state.trap.saveFailed; };

  if (!IsPlainName(name)) {
    RaiseFailure(state, kBadFileName);
    return false;
  }
  // An earlier save of this name that was cut short is finished before its temporaries are
  // touched again.
  if (!CompleteRecordedSave(state, files)) {
    // The record of that save stays, and so do the temporaries it names.
    state.trap.saveFailed = true;
    return false;
  }
  // A file of the pair that could not itself be written (made read-only by the player) is not
  // replaced behind its back.
  if (ok()) CheckWritable(state, files.inventory);
  if (ok()) CheckWritable(state, files.state);
  if (ok()) OpenChannel(state, InventoryPath(state.gameFolder), kSaveChannel, ChannelMode::Read);
  if (ok()) OpenFreshChannel(state, files.inventoryTemporary, kCopyChannel);
  if (ok() && !CopyItems(state, kSaveChannel, kCopyChannel)) state.trap.saveFailed = true;
  if (ok()) SyncChannel(state, kCopyChannel);
  CloseChannel(state, kSaveChannel);
  if (ok()) CloseChannel(state, kCopyChannel);
  CloseChannel(state, kCopyChannel);
  Trace(state, "saving ./" + state.gameFolder + "/" + name + ".sav");
  if (ok()) OpenFreshChannel(state, files.stateTemporary, kSaveChannel);
  if (ok()) WriteLine(state, kSaveChannel, NumberToText(state.score));
  if (ok()) WriteLine(state, kSaveChannel, state.currentRoomId);
  if (ok()) SyncChannel(state, kSaveChannel);
  if (ok()) CloseChannel(state, kSaveChannel);
  CloseChannel(state, kSaveChannel);
  // Both temporaries are whole and on the disk under their names before the record says so.
  if (ok()) SyncFolderOf(state, files.record);
  const bool recordStarted = ok();
  if (ok()) OpenFreshChannel(state, files.record, kSaveChannel);
  if (ok()) WriteLine(state, kSaveChannel, name);
  if (ok()) SyncChannel(state, kSaveChannel);
  if (ok()) CloseChannel(state, kSaveChannel);
  CloseChannel(state, kSaveChannel);
  if (ok()) SyncFolderOf(state, files.record);
  if (!ok()) {
    // Without a whole record nothing has changed: the record, if any, and the temporaries go.
    state.trap.saveFailed = false;
    if (recordStarted) RemoveFile(state, files.record);
    if (!state.trap.saveFailed) RemoveTemporaries(state, files);
    state.trap.saveFailed = true;
    return false;
  }
  // From here on the new pair is the save: a failure leaves the record for the next save or
  // load of the name, which finishes the renames.
  if (ok()) ReplaceFile(state, files.inventoryTemporary, files.inventory);
  if (ok()) ReplaceFile(state, files.stateTemporary, files.state);
  if (ok()) RemoveFile(state, files.record);
  // As in the completion of a recorded save: gone for good before the next save of the name.
  if (ok()) SyncFolderOf(state, files.record);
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

void CompleteRecordedSaves(GameState& state) {
  // Nothing here may end the game: a record that cannot be completed now stays for the next
  // load of its name, which reports it.
  const Trap previous = state.trap.armed;
  ArmTrap(state, Trap::Save);
  state.trap.saveFailed = false;
  const std::string folder = SavesFolderPath(state.gameFolder);
  for (const std::string& record : MatchingNames(state, folder + "*" + kCommitRecordExtension)) {
    const std::string name = SaveNameOfFile(record, {kCommitRecordExtension});
    if (IsPlainName(name)) CompleteRecordedSave(state, SaveFiles(state, name));
  }
  // Temporaries without a record are what a save cut short before its record left: never part
  // of a save, so they go. A temporary is matched to its record by the whole save name.
  const std::string inventoryTemporary = std::string(kSavedInventoryExtension) + kTemporarySuffix;
  const std::string stateTemporary = std::string(kSavedStateExtension) + kTemporarySuffix;
  for (const std::string& temporary : MatchingNames(state, folder + "*" + kTemporarySuffix)) {
    const std::string name =
        SaveNameOfFile(temporary, {inventoryTemporary.c_str(), stateTemporary.c_str()});
    if (!IsPlainName(name)) continue;  // no temporary of a save: not this program's to remove
    bool recorded = true;
    if (StepSucceeded(state,
                      [&] { recorded = FileExists(state, SaveFiles(state, name).record); }) &&
        !recorded) {
      RemoveFile(state, folder + temporary);
    }
  }
  RemoveFile(state, InventoryScratchPath(state.gameFolder));
  state.trap.saveFailed = false;
  ArmTrap(state, previous);
}

namespace {

void LoadSavedGame(GameState& state, const std::string& saveName) {
  ArmTrap(state, Trap::Load);
  if (!IsPlainName(saveName)) RaiseFailure(state, kBadFileName);
  const SaveFiles files(state, saveName);
  CompleteRecordedSave(state, files);
  // The live inventory is replaced only where it could itself be written.
  CheckWritable(state, InventoryPath(state.gameFolder));
  OpenChannel(state, files.inventory, kSaveChannel, ChannelMode::Read);
  // The saved inventory is copied beside the live one and moved over it in one step, so a load
  // that fails while copying leaves the inventory of the game in progress as it was. Once moved
  // in, the saved inventory stays, also when the state file that follows cannot be read.
  OpenFreshChannel(state, InventoryScratchPath(state.gameFolder), kCopyChannel);
  CopyItems(state, kSaveChannel, kCopyChannel);
  SyncChannel(state, kCopyChannel);
  CloseChannel(state, kSaveChannel);
  CloseChannel(state, kCopyChannel);
  ReplaceFile(state, InventoryScratchPath(state.gameFolder), InventoryPath(state.gameFolder));
  state.inventoryExists = 1;

  Trace(state, "loading ./" + state.gameFolder + "/SAVES/" + saveName + ".sav");
  OpenChannel(state, files.state, kSaveChannel, ChannelMode::Read);
  ReadIntegerField(state, kSaveChannel, state.score);
  Trace(state, NumberToText(state.score));
  std::string roomId;
  ReadField(state, kSaveChannel, roomId);
  Trace(state, roomId);
  CloseChannel(state, kSaveChannel);
  CloseChannel(state, kRoomChannel);
  RequestRoomChange(state, roomId);
}

}  // namespace

void LoadGame(GameState& state, const std::string& saveName) {
  try {
    LoadSavedGame(state, saveName);
  } catch (const BackToPromptRequest&) {
    // The load trap gave the load up. A load broken off part-way may hold the save files open,
    // and its scratch copy of the saved inventory; the inventory operations that come next need
    // these channels free. Failures on the way go to no trap, as inside a trap's own steps.
    ArmTrap(state, Trap::None);
    AbandonLoad(state);
    ArmTrap(state, Trap::Load);
    throw;
  }
}

void AbandonLoad(GameState& state) {
  CloseChannel(state, kSaveChannel);
  CloseChannel(state, kCopyChannel);
  RemoveFile(state, InventoryScratchPath(state.gameFolder));
}

}  // namespace lorvex
