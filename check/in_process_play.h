// The real player, run in this process on an in-memory copy of a game: what the checker asks of
// the player's own code where reasoning apart from it could differ (how the inventory file gives
// an item back, whether a walkthrough wins).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "check/game_model.h"

namespace lorvex::check {

// The fields the player reads back from the inventory file for an item written to it as one
// line: a quoted "a,b" comes back as "a" and "b", " x" as "x".
std::vector<std::string> InventoryFieldsOf(const std::string& item);

// Whether a typed line reaches the command loop as this text: the prompt trims it and refuses a
// line a comma splits.
bool PromptGives(const std::string& typed, const std::string& command);

struct PlayResult {
  bool won = false;       // "You have won the game." was shown
  bool lost = false;      // "You have lost the game." was shown
  size_t linesTaken = 0;  // the lines the program asked for and got
  bool cutOff = false;    // the line budget ran out: the program kept asking (key waits)
  std::string transcript;
  std::string room;       // the room the player was in at the end
  std::string inventory;  // the inventory file's bytes at the end
  int16_t score = 0;
  uint64_t roomPosition = 0;  // where the room file's channel stood, when it was open
  bool roomOpen = false;
};

// Gives the next typed line (or key wait) from the transcript so far; nullopt ends the input.
using LineSource = std::function<std::optional<std::string>(const std::string& transcript)>;

// Plays the game from the game prompt on a fresh copy, taking lines from the source, at most
// mostLines of them.
PlayResult PlayInMemory(const Game& game, const LineSource& source, size_t mostLines);

// Plays the lines as they are, in order.
PlayResult PlayLines(const Game& game, const std::vector<std::string>& lines);

}  // namespace lorvex::check
