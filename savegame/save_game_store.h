// Saved games: the inventory, the score and the room kept as two files in the game's "SAVES"
// folder under a name the player chooses.
#pragma once

#include <string>

namespace lorvex {

struct GameState;

void SaveGame(GameState& state, const std::string& saveName);
void LoadGame(GameState& state, const std::string& saveName);

}  // namespace lorvex
