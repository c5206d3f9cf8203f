// The exploration of a game's states: a state is the room the player is in and the set of
// relevant items carried (an item is relevant when something gives it and something tests it).
// From it come the checks that need play (no win, dead ends, stuck states, the score, lines that
// always go the same way) and the shortest winning walkthrough.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "check/diagnostics.h"
#include "check/game_model.h"

namespace lorvex::check {

struct ExplorationResult {
  bool ran = false;       // false when the game cannot be started or has too many items
  bool limitHit = false;  // stopped at the state limit; only what holds for any item was proved
  long states = 0;
  bool winReachable = false;
  // The most the score can reach, when it has an upper limit and every state was explored.
  std::optional<long> highestScore;
  // The typed lines of the shortest win, key waits included (as empty lines), after the game
  // folder's name; ends with the answer to "Try again? (Y/N) ".
  std::vector<std::string> walkthrough;
};

constexpr long kDefaultMaxStates = 1'000'000;

ExplorationResult Explore(const Game& game, Reporter& reporter, long maxStates);

}  // namespace lorvex::check
