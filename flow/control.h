// The requests that unwind to the one driver loop, so that a room change, a restart or the end
// of the program never nests one call inside another.
#pragma once

#include <string>

namespace lorvex {

// Enter this room next. The room that was left is over: nothing returns to it.
struct RoomChangeRequest {
  std::string roomId;
};

// Load the game from its folder again (a lost or won game answered "Y").
struct RestartRequest {};

// The program ends with exit status 0; the caller has already shown what the player is to see.
// atOnce: the player broke off with Ctrl-C and asked to leave without anything more.
struct ProgramEndRequest {
  bool atOnce = false;
};

}  // namespace lorvex
