// Failure traps: exactly one trap is armed at a time and every file or number failure goes to it.
// The trap either lets the run continue (the failed step had no effect), ends the program, or
// (load trap) puts the player back at the prompt of the room they are in.
#pragma once

#include <string>
#include <string_view>

namespace lorvex {

struct GameState;

// Save is the saving's own trap: it notes the failure and lets the save stop cleanly, so that a
// save that cannot be written never ends the program or the game in progress.
enum class Trap { None, GameNotFound, Reader, Inventory, Load, Save };

// Failure numbers and their fixed messages.
enum Failure : int {
  kIllegalFunctionCall = 5,
  kOverflow = 6,
  kTypeMismatch = 13,
  kBadFileNameOrNumber = 52,
  kFileNotFound = 53,
  kBadFileMode = 54,
  kFileAlreadyOpen = 55,
  kFileAlreadyExists = 58,
  kDiskFull = 61,
  kInputPastEndOfFile = 62,
  kBadFileName = 64,
  kTooManyFiles = 67,
  kPermissionDenied = 70,
  kRenameAcrossDisks = 74,
  kPathFileAccessError = 75,
  kPathNotFound = 76,
};

std::string_view FailureMessage(int failure);

struct TrapState {
  Trap armed = Trap::None;
  bool handling = false;    // a failure raised while a trap handles one goes to no trap
  int lastFailure = 0;      // the number of the failure handed over most recently
  long failureCount = 0;    // every failure raised, so a caller can tell whether a step failed
  bool saveFailed = false;  // set by the save trap
};

void ArmTrap(GameState& state, Trap trap);

// Hands a failure to the armed trap. Returns when the trap lets the run continue; otherwise it
// throws the trap's request (program end, back to the prompt) and does not return.
void RaiseFailure(GameState& state, int failure);

// What the armed trap does with a failure; RaiseFailure calls it once the failure is counted.
// Defined above every subsystem a trap uses (start_up/failure_traps.cpp), so that the base
// includes none of them.
void HandleArmedTrap(GameState& state, int failure);

// The developer trace. The switch is a build-time constant and it is off. The parts of a
// message are joined only when it is on, so that a trace costs nothing in the steps that run
// for every command.
constexpr bool kTraceEnabled = false;
// Prints one trace line; defined with the traps (start_up/failure_traps.cpp), above the console.
void TraceLine(GameState& state, std::string_view message);
template <typename... Parts>
void Trace(GameState& state, const Parts&... parts) {
  if constexpr (kTraceEnabled) {
    std::string message;
    ((message += parts), ...);
    TraceLine(state, message);
  } else {
    (void)state;
    ((void)parts, ...);
  }
}

}  // namespace lorvex
