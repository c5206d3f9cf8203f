// GameState: the one run-wide state. It is set once at program start and never initialised
// again, not even by a restart.
#pragma once

#include <cstdint>
#include <string>

#include "console/console.h"
#include "console/file_channel.h"
#include "flow/failure_trap.h"
#include "host/host.h"

namespace lorvex {

struct GameState {
  std::string currentFileName;  // named by the reader trap's message
  std::string gameFolder;       // the answer at the game prompt, case kept
  std::string gameTitle;
  std::string characterName;
  std::string roomTitle;
  std::string currentRoomId;
  int16_t maximumPoints = 0;
  int16_t score = 0;
  int16_t inventoryExists = 0;
  int16_t inventoryAtEnd = 0;
  int16_t skipRoomLoad = 0;
  int16_t actionMissCount = 0;

  TrapState trap;
  Console console;
  ChannelTable channels;
  Host* host = nullptr;
};

}  // namespace lorvex
