// Leaving the room, the game and the program.
#include "flow/control.h"

#include "console/file_channel.h"
#include "flow/game_state.h"

namespace lorvex {

// Only records the exit in the state and returns; nothing is thrown, so the caller runs on.
void RequestRoomChange(GameState& state, std::string_view roomId) {
  state.roomExit.exit = RoomExit::ToRoom;
  state.roomExit.roomId.assign(roomId);
}

void RequestRestart(GameState& state) {
  // The roomId of an earlier request stays in place.
  state.roomExit.exit = RoomExit::Restart;
}

void RequestProgramEnd(GameState& state) {
  CloseAllChannels(state);
  state.roomExit.exit = RoomExit::ProgramEnd;
}

void EndProgram(GameState& state) {
  RequestProgramEnd(state);
  // RequestProgramEnd returns normally, so this throw keeps the [[noreturn]] promise; atOnce stays
  // false.
  throw ProgramEndRequest{};
}

}  // namespace lorvex
