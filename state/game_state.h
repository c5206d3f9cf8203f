// GameState: the one run-wide state. It is set once at program start and never initialised
// again, not even by a restart.
#pragma once

#include <cstdint>
#include <string>

#include "state/channel_table.h"
#include "state/console_state.h"
#include "state/control.h"
#include "state/failure_trap.h"

namespace lorvex {

struct Host;

struct GameState {
  GameState() = default;
  // Closes whatever channel is still open, so that no handle outlives the state; the host must
  // outlive it.
  ~GameState();
  GameState(const GameState&) = delete;
  GameState& operator=(const GameState&) = delete;

  std::string currentFileName;  // named by the reader trap's message
  std::string gameFolder;       // the answer at the game prompt, case kept
  std::string gameTitle;
  std::string characterName;
  std::string roomTitle;
  std::string currentRoomId;
  int16_t maximumPoints = 0;
  int16_t score = 0;
  int16_t inventoryExists = 0;

  RoomExitRequest roomExit;  // set by the step that ends the room, taken by the driver loop
  TrapState trap;
  Console console;
  ChannelTable channels;
  Host* host = nullptr;  // the machine: keys, screen, files
};

// True once a step ended the room the player is in: the caller returns at once.
inline bool RoomIsOver(const GameState& state) {
  return state.roomExit.exit != RoomExit::None;
}

// Runs one step and tells whether it went through without raising a failure (the trap having
// let the run continue). Loops over file data use it to stop where a read delivered nothing.
template <typename Step>
bool StepSucceeded(GameState& state, Step&& step) {
  const long before = state.trap.failureCount;
  step();
  return state.trap.failureCount == before;
}

}  // namespace lorvex
