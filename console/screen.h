// The 80x25 text screen model and the key codes: the data the engine and the host exchange.
#pragma once

#include <array>
#include <cstdint>

namespace lorvex {

constexpr int kScreenRows = 25;
constexpr int kScreenColumns = 80;

constexpr uint8_t kBlack = 0;
constexpr uint8_t kLightGrey = 7;

// One character cell: a code-page character and its colours.
struct Cell {
  uint8_t character = ' ';
  uint8_t foreground = kLightGrey;
  uint8_t background = kBlack;
  bool operator==(const Cell&) const = default;
};

// Rows and columns count from 1 in every interface; the array is indexed from 0.
struct Screen {
  std::array<std::array<Cell, kScreenColumns>, kScreenRows> cells{};
  int cursorRow = 1;     // 1..25
  int cursorColumn = 1;  // 1..81; 81 means the last print filled its row
  Cell& At(int row, int column) { return cells[row - 1][column - 1]; }
  const Cell& At(int row, int column) const { return cells[row - 1][column - 1]; }
};

// Keys as the host delivers them. 0..255 is the code-page byte typed: the Ctrl-letters are 1..26,
// TAB 9, Enter 13, Esc 27, Ctrl-\ 28, Ctrl-] 29, and Backspace arrives as 8 or 127.
enum KeyCode : int {
  kKeyLeft = 256,
  kKeyRight,
  kKeyUp,
  kKeyDown,
  kKeyHome,
  kKeyEnd,
  kKeyInsert,
  kKeyDelete,
  kKeyCtrlLeft,
  kKeyCtrlRight,
  kKeyCtrlHome,
  kKeyCtrlEnd,
  kKeyModifier,    // Shift, Ctrl or Alt alone: ends a key wait, leaves no keystroke
  kKeyOther,       // a key with no function here, such as a function key
  kKeyNone,        // a non-waiting read found nothing typed yet
  kKeyEndOfInput,  // the input is closed or the program was asked to stop
};

}  // namespace lorvex
