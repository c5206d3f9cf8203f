// The requests that unwind to the one driver loop, so that a room change, a restart, a return
// to the prompt or the end of the program never nests one call inside another.
#pragma once

#include <string>

namespace lorvex {

struct GameState;

// Enter this room next. The room that was left is over: nothing returns to it.
struct RoomChangeRequest {
  std::string roomId;
};

// Load the game from its folder again (a lost or won game answered "Y").
struct RestartRequest {};

// The player goes on at the prompt of the room they are in; the command that was running is
// over (a load that failed).
struct BackToPromptRequest {};

// The program ends with exit status 0; the caller has already shown what the player is to see.
// atOnce: the player broke off with Ctrl-C and asked to leave without anything more.
struct ProgramEndRequest {
  bool atOnce = false;
};

// The one orderly end: closes every channel and ends the program with exit status 0.
[[noreturn]] void EndProgram(GameState& state);

}  // namespace lorvex
