// The one orderly end of the program.
#include "flow/control.h"

#include "console/file_channel.h"
#include "flow/game_state.h"

namespace lorvex {

void EndProgram(GameState& state) {
  CloseAllChannels(state);
  throw ProgramEndRequest{};
}

}  // namespace lorvex
