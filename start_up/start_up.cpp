// Start-up and game selection, and the driver loop: every room change and every restart comes
// back here by plain returns, so entering the millionth room costs what entering the first did.
#include "start_up/start_up.h"

#include <string>

#include "console/console.h"
#include "state/control.h"
#include "start_up/game_header.h"
#include "state/game_state.h"
#include "room/room_entry.h"

namespace lorvex {

namespace {

// What the driver loop runs next.
enum class NextStep { LoadHeader, EnterRoom, BackToPrompt };

// Runs the game from StartGame on, one room at a time, until the program ends.
void RunGame(GameState& state) {
  NextStep next = NextStep::LoadHeader;
  std::string nextRoom;
  for (;;) {
    state.roomExit.exit = RoomExit::None;
    try {
      switch (next) {
        case NextStep::LoadHeader:
          StartGame(state, state.gameFolder);
          break;
        case NextStep::EnterRoom:
          RunRoom(state, nextRoom);
          break;
        case NextStep::BackToPrompt:
          ResumeRoom(state);
          break;
      }
    } catch (const BackToPromptRequest&) {
      next = NextStep::BackToPrompt;
      continue;
    }
    switch (state.roomExit.exit) {
      case RoomExit::ToRoom:
        next = NextStep::EnterRoom;
        // Both buffers are kept: the next change reuses them.
        nextRoom.swap(state.roomExit.roomId);
        break;
      case RoomExit::Restart:
        next = NextStep::LoadHeader;
        break;
      case RoomExit::ProgramEnd:
        return;
      case RoomExit::None:
        // Each step returns only once the room is over; a return without a request would be a
        // fault, so treat it as the end.
        RequestProgramEnd(state);
        return;
    }
  }
}

}  // namespace

void RunProgram(GameState& state) {
  ClearWindow(state);
  PrintLine(state, "Lor-VEX v1.00b build 180708");
  state.gameFolder = PromptLine(state, "What game should I load? (0 to exit) ");
  if (state.gameFolder == "0") return RequestProgramEnd(state);
  RunGame(state);
}

}  // namespace lorvex
