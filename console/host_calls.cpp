// The console's calls into the host.
#include "console/host_calls.h"

#include "state/game_state.h"

namespace lorvex {

void Bell(GameState& state) {
  if (state.host && state.host->bell) state.host->bell();
}

void Present(GameState& state) {
  if (state.host && state.host->present) state.host->present(state.console.screen);
}

// Only Text and Echo are dropped when empty; any other event goes out even without text. Finishing
// an empty typed line thus sends no Echo.
void Emit(GameState& state, TranscriptEvent event, std::string_view text) {
  if (state.console.quiet || !state.host || !state.host->transcript) return;
  if ((event == TranscriptEvent::Text || event == TranscriptEvent::Echo) && text.empty()) return;
  state.host->transcript(event, text);
}

// LineEditor::Apply calls this after Render, but not for Enter or Ctrl-C; position equals
// line.size() at the line's end.
void ShowEditedLine(GameState& state, std::string_view line, size_t position, bool inserting) {
  if (state.host && state.host->editedLine) state.host->editedLine(line, position, inserting);
}

}  // namespace lorvex
