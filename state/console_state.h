// The console's record in the game state: the screen model, the window printing writes in, the
// colours, and the keys typed ahead. The console's operations (console/console.h) work on it.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "host/screen.h"

namespace lorvex {

struct Console {
  Screen screen;
  int windowTop = 1;
  int windowBottom = 24;
  uint8_t foreground = kLightGrey;
  uint8_t background = kBlack;
  std::deque<int> keyBuffer;  // keys typed and not yet taken, oldest first
  bool quiet = false;         // while set, printing sends nothing to the transcript
  std::string printedRun;     // what printing collects for the transcript: see console.cpp
};

}  // namespace lorvex
