// The command loop of the room the player is in: the prompt, the built-in commands and the
// lookup of every other command as an action.
#pragma once

#include <string>

namespace lorvex {

struct GameState;

// Prompts and runs commands until one ends the room (a room change or a restart).
void RunCommandLoop(GameState& state);
// Runs the command's action; when it ends the room, nothing more is shown.
void LookUpAction(GameState& state, const std::string& command);

}  // namespace lorvex
