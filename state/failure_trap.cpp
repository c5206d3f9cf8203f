// Failure traps: the one place every failure goes, and what each trap does with it.
#include "state/failure_trap.h"

#include "console/console.h"
#include "files/file_channel.h"
#include "files/game_files.h"
#include "state/control.h"
#include "state/game_state.h"

namespace lorvex {

std::string_view FailureMessage(int failure) {
  switch (failure) {
    case kIllegalFunctionCall:
      return "Illegal function call";
    case kOverflow:
      return "Overflow";
    case kTypeMismatch:
      return "Type mismatch";
    case kBadFileNameOrNumber:
      return "Bad file name or number";
    case kFileNotFound:
      return "File not found";
    case kBadFileMode:
      return "Bad file mode";
    case kFileAlreadyOpen:
      return "File already open";
    case kFileAlreadyExists:
      return "File already exists";
    case kDiskFull:
      return "Disk full";
    case kInputPastEndOfFile:
      return "Input past end of file";
    case kBadFileName:
      return "Bad file name";
    case kTooManyFiles:
      return "Too many files";
    case kPermissionDenied:
      return "Permission denied";
    case kRenameAcrossDisks:
      return "Rename across disks";
    case kPathFileAccessError:
      return "Path/File access error";
    case kPathNotFound:
      return "Path not found";
    default:
      return "Unknown failure";
  }
}

void ArmTrap(GameState& state, Trap trap) {
  state.trap.armed = trap;
}

void TraceLine(GameState& state, std::string_view message) {
  std::string line = "DEBUG (will not appear on release versions): ";
  line += message;
  PrintLine(state, line);
}

namespace {

// Marks the trap as handling a failure for as long as its steps run, also when they unwind.
class HandlingScope {
 public:
  explicit HandlingScope(TrapState& trap) : trap_(trap) { trap_.handling = true; }
  ~HandlingScope() { trap_.handling = false; }
  HandlingScope(const HandlingScope&) = delete;
  HandlingScope& operator=(const HandlingScope&) = delete;

 private:
  TrapState& trap_;
};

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

// The load that the request breaks off frees its own channels and scratch copy as the request
// passes through it; the room file on channel 1 stays as it is.
[[noreturn]] void HandleLoadFailure(GameState& state) {
  PrintLine(state, "Savegame not found or corrupt.");
  throw BackToPromptRequest{};
}

}  // namespace

void RaiseFailure(GameState& state, int failure) {
  state.trap.lastFailure = failure;
  ++state.trap.failureCount;
  // A failure inside a trap's own steps goes to no trap: the step simply has no effect.
  if (state.trap.handling) return;
  HandlingScope scope(state.trap);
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

}  // namespace lorvex
