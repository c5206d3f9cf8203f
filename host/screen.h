// The 80x25 text screen model and the key codes: the data the engine and the host exchange.
#pragma once

#include <array>
#include <cstddef>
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
  Cell& At(int row, int column) { return cells[size_t(row - 1)][size_t(column - 1)]; }
  const Cell& At(int row, int column) const { return cells[size_t(row - 1)][size_t(column - 1)]; }
};

// Keys as the host delivers them. 0..255 is the code-page byte typed; the byte keys below 32 and
// 127 are named by the key that types them. Backspace arrives as kKeyBackspace or kKeyRubout.
enum ByteKey : int {
  kKeyCtrlAt = 0,  // types a NUL
  kKeyCtrlA,
  kKeyCtrlB,
  kKeyCtrlC,
  kKeyCtrlD,
  kKeyCtrlE,
  kKeyCtrlF,
  kKeyCtrlG,
  kKeyBackspace,  // 8, Ctrl-H
  kKeyTab,        // 9, Ctrl-I
  kKeyCtrlJ,
  kKeyCtrlK,
  kKeyCtrlL,
  kKeyEnter,  // 13, Ctrl-M
  kKeyCtrlN,
  kKeyCtrlO,
  kKeyCtrlP,
  kKeyCtrlQ,
  kKeyCtrlR,
  kKeyCtrlS,
  kKeyCtrlT,
  kKeyCtrlU,
  kKeyCtrlV,
  kKeyCtrlW,
  kKeyCtrlX,
  kKeyCtrlY,
  kKeyCtrlZ,
  kKeyEscape,            // 27
  kKeyCtrlBackslash,     // 28
  kKeyCtrlRightBracket,  // 29
  kKeyCtrlCaret,         // 30
  kKeyCtrlUnderscore,    // 31
  kKeySpace,             // 32, the first printable byte
  kKeyRubout = 127,
  kKeyLastByte = 255,
};

// The keys that type no byte.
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
