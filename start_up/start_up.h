// Start-up and game selection, the driver loop that runs rooms one after another, and the one
// orderly end of the program.
#pragma once

namespace lorvex {

struct GameState;

// Banner, game prompt, then the game. Returns only by ProgramEndRequest (thrown through it).
void RunProgram(GameState& state);

}  // namespace lorvex
