// The game header "int.vex": recognising a game folder, reading its title, first room,
// character name and maximum points, emptying the inventory and showing the summary.
#pragma once

#include <string>

namespace lorvex {

struct GameState;

// Loads the game and enters its first room; never returns (it ends by a room change request).
[[noreturn]] void StartGame(GameState& state, const std::string& folder);

}  // namespace lorvex
