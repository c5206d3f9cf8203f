// The inventory store. Nothing is cached: the file on disk is the whole inventory at every
// moment, and a removal replaces it in one step so that a crash leaves the old or the new list.
#include "inventory/inventory_store.h"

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
    while (IsChannelOpen(state, kInventoryChannel)) {
      std::string field;
      if (!StepSucceeded(state, [&] { ReadField(state, kInventoryChannel, field); })) break;
      if (field == item) {
        Trace(state, "has item");
        CloseChannel(state, kInventoryChannel);
        return true;
      }
    }
  }
  CloseChannel(state, kInventoryChannel);
  return false;
}

void AddItem(GameState& state, const std::string& item) {
  OpenChannel(state, InventoryPath(state.gameFolder), kInventoryChannel, ChannelMode::Append);
  state.inventoryExists = 1;
  WriteLine(state, kInventoryChannel, item);
  CloseChannel(state, kInventoryChannel);
}

void RemoveItem(GameState& state, const std::string& item) {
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
  copied = copied && CopyItems(state, kInventoryChannel, kCopyChannel, &item);
  if (copied) copied = StepSucceeded(state, [&] { SyncChannel(state, kCopyChannel); });
  CloseChannel(state, kInventoryChannel);
  if (copied) copied = StepSucceeded(state, [&] { CloseChannel(state, kCopyChannel); });
  CloseChannel(state, kCopyChannel);
  // Only a complete copy replaces the inventory, and it does so in one step: there is never a
  // moment without an inventory file or with half of one.
  if (copied)
    copied =
        StepSucceeded(state, [&] { ReplaceFile(state, scratch, InventoryPath(state.gameFolder)); });
  if (!copied) RemoveFile(state, scratch);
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

void ClearInventory(GameState& state) {
  const std::string path = InventoryPath(state.gameFolder);
  OpenChannel(state, path, kClearChannel, ChannelMode::Append);
  CloseChannel(state, kClearChannel);
  DeleteFiles(state, path);
  OpenChannel(state, path, kClearChannel, ChannelMode::Append);
  CloseChannel(state, kClearChannel);
}

}  // namespace lorvex
