// Start-up and game selection, and the driver loop: every room change and every restart comes
// back here as a request, so entering the millionth room costs what entering the first did.
#include "flow/start_up.h"

#include <string>

#include "console/console.h"
#include "flow/control.h"
#include "flow/game_header.h"
#include "flow/game_state.h"
#include "room/room_entry.h"

namespace lorvex {

namespace {

// What the driver loop runs next.
enum class NextStep { LoadHeader, EnterRoom, BackToPrompt };

// Runs the game from StartGame on, one room at a time; ends only by a program end request.
[[noreturn]] void RunGame(GameState& state) {
  NextStep next = NextStep::LoadHeader;
  std::string nextRoom;
  for (;;) {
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
      // None returns normally; a return here would be a fault, so treat it as the end.
      EndProgram(state);
    } catch (RoomChangeRequest& request) {
      next = NextStep::EnterRoom;
      nextRoom = std::move(request.roomId);
    } catch (const RestartRequest&) {
      next = NextStep::LoadHeader;
    } catch (const BackToPromptRequest&) {
      next = NextStep::BackToPrompt;
    }
  }
}

}  // namespace

void RunProgram(GameState& state) {
  ClearWindow(state);
  PrintLine(state, "Lor-VEX v1.00b build 180708");
  state.gameFolder = PromptLine(state, "What game should I load? (0 to exit) ");
  if (state.gameFolder == "0") EndProgram(state);
  RunGame(state);
}

}  // namespace lorvex
