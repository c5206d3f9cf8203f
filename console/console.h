// The text console: the 80x25 screen with its scrolling window and status line, printing,
// keyboard prompts with the line editor, key waits, and numbers as text.
#pragma once

#include <string>
#include <string_view>

#include "state/console_state.h"

namespace lorvex {

struct GameState;

void PrintLine(GameState& state, std::string_view text);
void PrintText(GameState& state, std::string_view text);
// Shows the prompt unchanged, reads one line with the line editor and gives its trimmed value;
// a refused line is answered with "Redo from start" and asked again.
std::string PromptLine(GameState& state, std::string_view prompt);
void WaitForKey(GameState& state);
void ClearWindow(GameState& state);
void SetWindow(GameState& state, int top, int bottom);
void SetColours(GameState& state, int foreground, int background);
void MoveCursor(GameState& state, int row, int column);
int CursorRow(const GameState& state);
// Draws row 1 with the title, the score and the maximum points; the window is rows 2 to 25 after.
void DrawStatusLine(GameState& state, std::string_view title);

}  // namespace lorvex
