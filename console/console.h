// The text console: the 80x25 screen with its scrolling window and status line, printing,
// keyboard prompts with the line editor, key waits, and numbers as text.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "host/screen.h"

namespace lorvex {

struct GameState;

struct Console {
  Screen screen;
  int windowTop = 1;
  int windowBottom = 24;
  uint8_t foreground = kLightGrey;
  uint8_t background = kBlack;
  std::deque<int> keyBuffer;  // keys typed and not yet taken, oldest first
  bool quiet = false;         // while set, printing sends nothing to the transcript
};

// Ends the program (as the end of the input does) when a stop signal has arrived; called inside
// every loop that can run long without waiting for a key.
void EndIfStopped(const GameState& state);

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

// a to z become A to Z; nothing else changes.
std::string UpperCase(std::string_view text);

}  // namespace lorvex
