// The checks that need no play: each reads the fields and bytes of the game's files.
#pragma once

#include "check/diagnostics.h"
#include "check/game_model.h"

namespace lorvex::check {

struct ExplorationResult;

void RunStaticChecks(const Game& game, Reporter& reporter);
// The checks that need what the play found: a title that the score part of the status line
// covers, with the widest score the play can reach.
void RunChecksAfterPlay(const Game& game, const ExplorationResult& explored, Reporter& reporter);

// The edit distance between two names, for "did you mean" hints.
size_t EditDistance(std::string_view a, std::string_view b);

}  // namespace lorvex::check
