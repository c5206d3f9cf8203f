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

// The inventory trap: the end of the file rewinds it; any other failure (a missing file) creates
// the file empty, so that the questions after it read an empty inventory.
void HandleInventoryFailure(GameState& state, int failure);

// The INV command: "You are carrying: " and the items, a run of equal ones shown once and the
// fields that begin with "$" left out.
void ListInventory(GameState& state);

// Copies every field of one channel as a line of another, leaving out the fields equal to
// leftOut when it is given. False when a step failed; the end of the data (also after trailing
// blanks) is the normal end.
bool CopyItems(GameState& state, int fromChannel, int toChannel,
               const std::string* leftOut = nullptr);

}  // namespace lorvex
