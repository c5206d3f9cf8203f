// What each failure trap does with the failure handed to it: the game's folder is not found,
// the reader's file is corrupt or ends, the inventory file is missing or ends, a load fails, a
// save fails. Here, above every subsystem a trap uses; the traps' state and the hand-over are
// the base's (state/failure_trap.h).
#include <string>
#include <string_view>

#include "console/console.h"
#include "files/file_channel.h"
#include "files/game_files.h"
#include "inventory/inventory_store.h"
#include "state/control.h"
#include "state/failure_trap.h"
#include "state/game_state.h"

namespace lorvex {

namespace {

[[noreturn]] void ShowAndEnd(GameState& state, std::string_view message) {
  PrintLine(state, message);
  PrintLine(state, "Press any key to exit...");
  WaitForKey(state);
  EndProgram(state);
}

void HandleReaderFailure(GameState& state, int failure) {
  if (failure == kInputPastEndOfFile) {
    // The room file starts again from its top, whichever channel met its end.
    RewindChannel(state, kRoomChannel);
    return;
  }
  ShowAndEnd(state, state.currentFileName + " file corrupted or not found.");
}

// The load that the request breaks off frees its own channels and scratch copy as the request
// passes through it; the room file on channel 1 stays as it is.
[[noreturn]] void HandleLoadFailure(GameState& state) {
  PrintLine(state, "Savegame not found or corrupt.");
  throw BackToPromptRequest{};
}

}  // namespace

void HandleArmedTrap(GameState& state, int failure) {
  switch (state.trap.armed) {
    case Trap::None:
      return;
    case Trap::GameNotFound:
      ShowAndEnd(state, "Game not found");
    case Trap::Reader:
      HandleReaderFailure(state, failure);
      return;
    case Trap::Inventory:
      HandleInventoryFailure(state, failure);
      return;
    case Trap::Load:
      HandleLoadFailure(state);
    case Trap::Save:
      state.trap.saveFailed = true;
      return;
  }
}

void TraceLine(GameState& state, std::string_view message) {
  std::string line = "DEBUG (will not appear on release versions): ";
  line += message;
  PrintLine(state, line);
}

}  // namespace lorvex
