// How a step leaves the room the player is in, the game or the program, so that a room change,
// a restart, a return to the prompt or the end of the program never nests one call inside
// another.
#pragma once

#include <string>
#include <string_view>

namespace lorvex {

struct GameState;

// What comes after the room the player is in. A step that ends the room records it and returns;
// every loop on the way back to the driver loop (statements, description fields, commands) stops
// as soon as one is recorded, so nothing more of the room runs and the stack is back where the
// room began when the driver loop takes it.
enum class RoomExit {
  None,        // the room goes on
  ToRoom,      // enter `roomId` next; the room that was left is over
  Restart,     // load the game from its folder again (a lost or won game answered "Y")
  ProgramEnd,  // the program ends with exit status 0 (RequestProgramEnd)
};

struct RoomExitRequest {
  RoomExit exit = RoomExit::None;
  std::string roomId;  // kept between changes, so its buffer is reused
};

// The caller returns at once after either; nothing of the room may run after it.
void RequestRoomChange(GameState& state, std::string_view roomId);
void RequestRestart(GameState& state);

// The player goes on at the prompt of the room they are in; the command that was running is
// over (a load that failed). Thrown from inside the failing file step, which is rare and deep.
struct BackToPromptRequest {};

// The program ends with exit status 0; the caller has already shown what the player is to see.
// atOnce: the player broke off with Ctrl-C and asked to leave without anything more.
struct ProgramEndRequest {
  bool atOnce = false;
};

// The one orderly end: closes every channel and records that the program ends with exit status
// 0; the caller has already shown what the player is to see and returns at once, and every loop
// on the way back returns as for a room change, up to RunProgram.
void RequestProgramEnd(GameState& state);
// The same end from a step too deep to return from (a trap that ends the program): its steps,
// then ProgramEndRequest thrown.
[[noreturn]] void EndProgram(GameState& state);

// Ends the program (as the end of the input does) when a stop signal has arrived; called inside
// every loop that can run long without waiting for a key.
void EndIfStopped(const GameState& state);

}  // namespace lorvex
