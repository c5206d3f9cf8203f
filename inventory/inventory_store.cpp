// The inventory store. Nothing is cached: the file on disk is the whole inventory at every
// moment, and every change replaces it in one step so that a crash or a power cut leaves the old
// or the new list.
#include "inventory/inventory_store.h"

#include <initializer_list>

#include "console/console.h"
#include "files/field_reader.h"
#include "files/file_channel.h"
#include "files/game_files.h"
#include "state/failure_trap.h"
#include "state/game_state.h"

namespace lorvex {

bool HasItem(GameState& state, const std::string& item) {
  ArmTrap(state, Trap::Inventory);
  if (state.inventoryExists != 0) {
    CloseChannel(state, kInventoryChannel);
    OpenChannel(state, InventoryPath(state.gameFolder), kInventoryChannel, ChannelMode::Read);
    // A missing file was created empty by the trap, which leaves the channel closed.
    // The scan ends at the end of the file (the trap rewinds the channel) or a failed read.
    if (IsChannelOpen(state, kInventoryChannel) &&
        ReadFieldsUntil(state, kInventoryChannel, item)) {
      Trace(state, "has item");
      CloseChannel(state, kInventoryChannel);
      return true;
    }
  }
  CloseChannel(state, kInventoryChannel);
  return false;
}

namespace {

// Copies the data of one channel to another byte for byte, as one write of whole lines (the
// inventory ends in a line end; a last line without one gets it). False when a step failed.
bool CopyBytes(GameState& state, int fromChannel, int toChannel) {
  std::string bytes;
  for (;;) {
    std::string_view buffered;
    if (!StepSucceeded(state, [&] { buffered = BufferedBytes(state, fromChannel); })) return false;
    if (buffered.empty()) {
      // The end of the data, or a read that failed and was raised.
      int next = kNoByte;
      if (!StepSucceeded(state, [&] { next = PeekByte(state, fromChannel); })) return false;
      if (next == kByteReadFailed) return false;
      break;
    }
    bytes.append(buffered);
    SkipBytes(state, fromChannel, buffered.size());
  }
  if (bytes.empty()) return true;
  if (bytes.size() >= 2 && bytes.compare(bytes.size() - 2, 2, "\r\n") == 0)
    bytes.resize(bytes.size() - 2);
  return StepSucceeded(state, [&] { WriteLine(state, toChannel, bytes); });
}

// Closes the channels and removes the scratch file after the armed trap ended a change part-way.
// Failures on the way go to no trap, as inside a trap's own steps.
void DropScratchFile(GameState& state, std::initializer_list<int> channels) {
  const Trap previous = state.trap.armed;
  ArmTrap(state, Trap::None);
  for (const int channel : channels) CloseChannel(state, channel);
  RemoveFile(state, InventoryScratchPath(state.gameFolder));
  ArmTrap(state, previous);
}

// Writes the inventory anew: the items less those equal to leftOut, or, when added is given, the
// file as it is with that line after it; and replaces the file with it in one step: there is never
// a moment without an inventory file or with half of one, on the disk after a power cut either (an
// append could be kept there only in part, cut at a block). Failures go to the armed trap; the
// inventory is then as it was.
void RewriteInventorySteps(GameState& state, const std::string* leftOut, const std::string* added) {
  const std::string scratch = InventoryScratchPath(state.gameFolder);
  // An inventory file the player made read-only is not replaced behind its back.
  bool copied =
      StepSucceeded(state, [&] { CheckWritable(state, InventoryPath(state.gameFolder)); });
  copied =
      copied && StepSucceeded(state, [&] {
        OpenChannel(state, InventoryPath(state.gameFolder), kInventoryChannel, ChannelMode::Read);
      });
  // The scratch file is made afresh, so a copy left by an interrupted removal can never reach
  // the inventory.
  copied = copied && StepSucceeded(state, [&] { OpenFreshChannel(state, scratch, kCopyChannel); });
  if (added == nullptr) {
    copied = copied && CopyItems(state, kInventoryChannel, kCopyChannel, leftOut);
  } else {
    copied = copied && CopyBytes(state, kInventoryChannel, kCopyChannel) &&
             StepSucceeded(state, [&] { WriteLine(state, kCopyChannel, *added); });
  }
  if (copied) copied = StepSucceeded(state, [&] { SyncChannel(state, kCopyChannel); });
  CloseChannel(state, kInventoryChannel);
  if (copied) copied = StepSucceeded(state, [&] { CloseChannel(state, kCopyChannel); });
  CloseChannel(state, kCopyChannel);
  if (copied)
    copied =
        StepSucceeded(state, [&] { ReplaceFile(state, scratch, InventoryPath(state.gameFolder)); });
  if (!copied) RemoveFile(state, scratch);
}

void RewriteInventory(GameState& state, const std::string* leftOut, const std::string* added) {
  try {
    RewriteInventorySteps(state, leftOut, added);
  } catch (...) {
    // The armed trap ended the room or the program part-way: the copy goes, as after a failure
    // that lets play go on.
    DropScratchFile(state, {kInventoryChannel, kCopyChannel});
    throw;
  }
}

}  // namespace

void AddItem(GameState& state, const std::string& item) {
  // Made when missing, as an append would make it, before the copy that adds the item.
  OpenChannel(state, InventoryPath(state.gameFolder), kInventoryChannel, ChannelMode::Append);
  CloseChannel(state, kInventoryChannel);
  state.inventoryExists = 1;
  RewriteInventory(state, nullptr, &item);
}

void RemoveItem(GameState& state, const std::string& item) {
  RewriteInventory(state, &item, nullptr);
  Trace(state, "item " + item + " deleted.");
}

bool CopyItems(GameState& state, int fromChannel, int toChannel, const std::string* leftOut) {
  for (;;) {
    bool atEnd = true;
    if (!StepSucceeded(state, [&] { atEnd = AtEndOfFile(state, fromChannel); })) return false;
    if (atEnd) return true;
    std::string field;
    if (!StepSucceeded(state, [&] { ReadField(state, fromChannel, field); })) {
      // Only blanks were left: the data has ended and the copy is complete.
      return state.trap.lastFailure == kInputPastEndOfFile;
    }
    if (leftOut != nullptr && field == *leftOut) continue;
    if (!StepSucceeded(state, [&] { WriteLine(state, toChannel, field); })) return false;
  }
}

namespace {

// An empty file replaces the inventory in one step, so that there is never a moment without an
// inventory file, on the disk after a power cut either. The scratch file goes when a step fails.
void ClearInventorySteps(GameState& state) {
  const std::string path = InventoryPath(state.gameFolder);
  const std::string scratch = InventoryScratchPath(state.gameFolder);
  // Made when missing; an inventory file that cannot be written fails here, as an append would.
  bool cleared =
      StepSucceeded(state, [&] { OpenChannel(state, path, kClearChannel, ChannelMode::Append); });
  if (cleared) cleared = StepSucceeded(state, [&] { CloseChannel(state, kClearChannel); });
  // An empty file has nothing that a sync would have to bring to the disk before the rename.
  cleared =
      cleared && StepSucceeded(state, [&] { OpenFreshChannel(state, scratch, kClearChannel); });
  // A close frees the channel even when it fails.
  if (cleared) cleared = StepSucceeded(state, [&] { CloseChannel(state, kClearChannel); });
  cleared = cleared && StepSucceeded(state, [&] { ReplaceFile(state, scratch, path); });
  if (!cleared) return RemoveFile(state, scratch);
  // Other spellings of the name, on a disk that tells letter case apart, go too: none of their
  // items may be found later.
  DeleteOtherSpellings(state, path);
}

}  // namespace

void ClearInventory(GameState& state) {
  try {
    ClearInventorySteps(state);
  } catch (...) {
    // The armed trap ended the program part-way: the scratch file goes.
    DropScratchFile(state, {kClearChannel});
    throw;
  }
}

void HandleInventoryFailure(GameState& state, int failure) {
  if (failure == kInputPastEndOfFile) {
    Trace(state, "EOF");
    RewindChannel(state, kInventoryChannel);
    return;
  }
  Trace(state, "inventory not found");
  CloseChannel(state, kInventoryChannel);
  OpenChannel(state, InventoryPath(state.gameFolder), kCreateChannel, ChannelMode::Append);
  CloseChannel(state, kCreateChannel);
  state.inventoryExists = 1;
}

void ListInventory(GameState& state) {
  ArmTrap(state, Trap::Inventory);
  state.currentFileName = "INV.VEX";
  OpenChannel(state, InventoryPath(state.gameFolder), kInventoryChannel, ChannelMode::Read);
  PrintText(state, "You are carrying: ");
  std::string previous;
  bool anyRead = false;
  // Ends at the end of the file or a failed read, and also when the trap found no file and left
  // the channel closed: that lists as an empty inventory.
  while (IsChannelOpen(state, kInventoryChannel)) {
    std::string field;
    if (!StepSucceeded(state, [&] { ReadField(state, kInventoryChannel, field); })) break;
    if (!field.empty() && field[0] == '$') continue;
    if (field != previous) {
      if (anyRead) PrintText(state, ", ");
      PrintText(state, field);
    }
    previous = field;
    anyRead = true;
  }
  CloseChannel(state, kInventoryChannel);
  PrintLine(state, ".");
  PrintLine(state, "");
}

}  // namespace lorvex
