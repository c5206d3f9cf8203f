// The window over the screen model: blank cells, scrolling, line ends and wrapping.
#include "console/window.h"

namespace lorvex {

Cell BlankCell(const Console& console) {
  return Cell{' ', console.foreground, console.background};
}

void BlankRow(Console& console, int row) {
  console.screen.cells[size_t(row - 1)].fill(BlankCell(console));
}

// The window's rows move up by one; its bottom row becomes empty. Rows outside do not move.
void ScrollWindow(Console& console) {
  for (int row = console.windowTop; row < console.windowBottom; ++row)
    console.screen.cells[row - 1] = console.screen.cells[row];
  BlankRow(console, console.windowBottom);
}

// A line end on the screen: column 1 of the next row, scrolling on the window's bottom row.
// From column 81 this is only the move to the next row that the filled row left pending.
void AdvanceLine(Console& console) {
  Screen& screen = console.screen;
  if (screen.cursorRow >= console.windowBottom) {
    ScrollWindow(console);
    screen.cursorRow = console.windowBottom;
  } else {
    ++screen.cursorRow;
  }
  screen.cursorColumn = 1;
}

// Writes one character at the cursor, wrapping first when the row is already full.
void PutCell(Console& console, uint8_t character) {
  Screen& screen = console.screen;
  if (screen.cursorColumn > kScreenColumns) AdvanceLine(console);
  screen.At(screen.cursorRow, screen.cursorColumn) =
      Cell{character, console.foreground, console.background};
  ++screen.cursorColumn;
}

void FillWindow(Console& console) {
  for (int row = console.windowTop; row <= console.windowBottom; ++row) BlankRow(console, row);
  console.screen.cursorRow = console.windowTop;
  console.screen.cursorColumn = 1;
}

}  // namespace lorvex
