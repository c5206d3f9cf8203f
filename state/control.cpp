// Leaving the room, the game and the program.
#include "state/control.h"

#include "host/host.h"
#include "state/game_state.h"

namespace lorvex {

// Ends a room either by recording the exit in state.roomExit for the callers to return on, or by
// throwing ProgramEndRequest where a step cannot return.
void RequestRoomChange(GameState& state, std::string_view roomId) {
  state.roomExit.exit = RoomExit::ToRoom;
  state.roomExit.roomId.assign(roomId);
}

void RequestRestart(GameState& state) {
  state.roomExit.exit = RoomExit::Restart;
}

void RequestProgramEnd(GameState& state) {
  CloseAllChannels(state);
  state.roomExit.exit = RoomExit::ProgramEnd;
}

void EndProgram(GameState& state) {
  RequestProgramEnd(state);
  throw ProgramEndRequest{};
}

void EndIfStopped(const GameState& state) {
  // Volatile makes each call read the flag anew, as a signal handler may set it.
  const volatile std::sig_atomic_t* stop = state.host->stopRequested;
  if (stop != nullptr && *stop != 0) throw ProgramEndRequest{};
}

}  // namespace lorvex
