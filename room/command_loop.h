// The command loop of the room the player is in: the prompt, the built-in commands and the
// lookup of every other command as an action.
#pragma once

#include <string>

namespace lorvex {

struct GameState;

[[noreturn]] void RunCommandLoop(GameState& state);
void ListInventory(GameState& state);
void LookUpAction(GameState& state, const std::string& command);

}  // namespace lorvex
