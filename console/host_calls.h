// The console's calls into the host. A host may leave the bell, the screen and the transcript
// unfilled; the call then does nothing.
#pragma once

#include <cstddef>
#include <string_view>

#include "host/host.h"

namespace lorvex {

struct GameState;

void Bell(GameState& state);
// Shows the screen model; called before every wait for input.
void Present(GameState& state);
// Hands text to the transcript, unless printing is quiet; an empty text is not handed on.
void Emit(GameState& state, TranscriptEvent event, std::string_view text);
// Tells the host the line being typed and where its editing position is.
void ShowEditedLine(GameState& state, std::string_view line, size_t position, bool inserting);

}  // namespace lorvex
