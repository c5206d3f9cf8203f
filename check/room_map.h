// The room graph in Graphviz DOT: rooms with their titles, "%P" and GOTO as labelled edges.
#pragma once

#include <ostream>

#include "check/game_model.h"

namespace lorvex::check {

void WriteRoomMap(const Game& game, std::ostream& out);

}  // namespace lorvex::check
