// Action scripts: finding the block "@" + name in an action file and running its statements.
#pragma once

#include <string>

namespace lorvex {

struct GameState;

// Searches from the channel's position for "@" + name and runs the block; false when the file
// holds no such block.
bool RunAction(GameState& state, const std::string& name, int channel);

}  // namespace lorvex
