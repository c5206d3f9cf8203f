// The inventory store: the items carried live only in the game folder's "inv.vex", one item a
// line, and every question about them reads that file.
#pragma once

#include <string>

namespace lorvex {

struct GameState;

bool HasItem(GameState& state, const std::string& item);
void AddItem(GameState& state, const std::string& item);
void RemoveItem(GameState& state, const std::string& item);
void ClearInventory(GameState& state);

}  // namespace lorvex
