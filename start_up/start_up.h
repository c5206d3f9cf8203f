// Start-up and game selection, the driver loop that runs rooms one after another, and the one
// orderly end of the program.
#pragma once

namespace lorvex {

struct GameState;

// Banner, game prompt, then the game. Returns when the program has ended (RoomExit::ProgramEnd
// recorded), or ends by ProgramEndRequest thrown through it from a step too deep to return from
// (a trap, the end of the input, Ctrl-C).
void RunProgram(GameState& state);

}  // namespace lorvex
