// Failure traps: the one place every failure goes. What each trap then does is the engine's
// (start_up/failure_traps.cpp), which knows the subsystems the traps use.
#include "state/failure_trap.h"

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

}  // namespace

void RaiseFailure(GameState& state, int failure) {
  state.trap.lastFailure = failure;
  ++state.trap.failureCount;
  // A failure inside a trap's own steps goes to no trap: the step simply has no effect.
  if (state.trap.handling) return;
  HandlingScope scope(state.trap);
  HandleArmedTrap(state, failure);
}

}  // namespace lorvex
