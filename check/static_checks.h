// The checks that need no play: each reads the fields and bytes of the game's files.
#pragma once

#include "check/diagnostics.h"
#include "check/game_model.h"

namespace lorvex::check {

void RunStaticChecks(const Game& game, Reporter& reporter);

// The edit distance between two names, for "did you mean" hints.
size_t EditDistance(std::string_view a, std::string_view b);

}  // namespace lorvex::check
