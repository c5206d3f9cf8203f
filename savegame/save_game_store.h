// Saved games: the inventory, the score and the room kept as two files in the game's "SAVES"
// folder under a name the player chooses.
#pragma once

#include <string>

namespace lorvex {

struct GameState;

void SaveGame(GameState& state, const std::string& saveName);
void LoadGame(GameState& state, const std::string& saveName);

// Finishes every save of the game that was cut short after its commit record was written, so
// that each name holds one whole pair. Ends nothing and reports nothing: a record left over is
// tried again by the next load of its name.
void CompleteRecordedSaves(GameState& state);

// What a load broken off by the load trap leaves behind is undone: its channels closed and its
// scratch copy removed.
void AbandonLoad(GameState& state);

}  // namespace lorvex
