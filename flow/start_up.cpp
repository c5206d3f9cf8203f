// Start-up and game selection, and the driver loop: every room change and every restart comes
// back here as a request, so entering the millionth room costs what entering the first did.
#include "flow/start_up.h"

#include <string>

#include "console/console.h"
#include "console/file_channel.h"
#include "flow/control.h"
#include "flow/game_header.h"
#include "flow/game_state.h"
#include "room/room_entry.h"

namespace lorvex {

void EndProgram(GameState& state) {
  CloseAllChannels(state);
  throw ProgramEndRequest{};
}

namespace {

// Runs the game from StartGame on, one room at a time; ends only by a program end request.
[[noreturn]] void RunGame(GameState& state) {
  bool loadHeader = true;
  std::string nextRoom;
  for (;;) {
    try {
      if (loadHeader) {
        StartGame(state, state.gameFolder);
      } else {
        RunRoom(state, nextRoom);
      }
      // Neither returns normally; a return here would be a fault, so treat it as the end.
      EndProgram(state);
    } catch (RoomChangeRequest& request) {
      loadHeader = false;
      nextRoom = std::move(request.roomId);
    } catch (const RestartRequest&) {
      loadHeader = true;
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
