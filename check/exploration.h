// The exploration of a game's states: a state is the room the player is in, the relevant items
// carried (as the inventory file gives them back) and which description LOOK shows next. From it
// come the checks that need play (no win, dead ends, stuck states, endless %P moves, the score,
// tests that always go the same way) and the shortest winning walkthrough, which the real player
// plays in this process before it is given out.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "check/diagnostics.h"
#include "check/game_model.h"

namespace lorvex::check {

struct ExplorationLimits {
  long maxStates = 1'000'000;
  size_t maxMemory = size_t(256) << 20;  // bytes for the states and their graph
};

struct ExplorationResult {
  bool ran = false;           // false when the game cannot be started or has too many items
  bool limitHit = false;      // stopped at the state or memory limit before every state was seen
  bool graphDropped = false;  // every state was seen but their graph did not fit the memory
  long states = 0;
  bool winReachable = false;
  // The most the score can reach, when it has an upper limit and every state was explored.
  std::optional<long> highestScore;
  // The typed lines of the shortest win, key waits included (as empty lines), after the game
  // folder's name; ends with the answer to "Try again? (Y/N) ". Empty when the player, playing
  // it, did not win.
  std::vector<std::string> walkthrough;
  size_t walkthroughCommands = 0;  // the commands typed on the way, key waits left out
};

constexpr long kDefaultMaxStates = 1'000'000;
constexpr size_t kDefaultMaxMemory = size_t(256) << 20;

ExplorationResult Explore(const Game& game, Reporter& reporter, const ExplorationLimits& limits);

}  // namespace lorvex::check
