// The game header "int.vex": recognising a game folder, reading its title, first room,
// character name and maximum points, emptying the inventory and showing the summary.
#pragma once

#include <string>

namespace lorvex {

struct GameState;

// Loads the game and asks for its first room: returns with the room change recorded.
void StartGame(GameState& state, const std::string& folder);

}  // namespace lorvex
