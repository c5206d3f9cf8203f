// GameState: the end of its life closes the channels it holds.
#include "state/game_state.h"

namespace lorvex {

GameState::~GameState() {
  CloseAllChannels(*this);
}

}  // namespace lorvex
