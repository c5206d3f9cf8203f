// The window over the screen model: blank cells, scrolling, line ends and wrapping.
#include "console/window.h"

#include <algorithm>

namespace lorvex {

Cell BlankCell(const Console& console) noexcept {
  return Cell{' ', console.foreground, console.background};
}

void BlankRow(Console& console, int row) noexcept {
  // A few cells one by one, then the row doubles by copies: a row of 3-byte cells filled cell
  // by cell costs several instructions a cell.
  constexpr size_t kFirstCells = 8;
  auto& cells = console.screen.cells[size_t(row - 1)];
  const Cell blank = BlankCell(console);
  for (size_t column = 0; column < kFirstCells; ++column) cells[column] = blank;
  for (size_t done = kFirstCells; done < cells.size();) {
    const size_t copied = std::min(done, cells.size() - done);
    std::copy_n(cells.begin(), copied, cells.begin() + long(done));
    done += copied;
  }
}

// The window's rows move up by one; its bottom row becomes empty. Rows outside do not move.
void ScrollWindow(Console& console) noexcept {
  for (int row = console.windowTop; row < console.windowBottom; ++row)
    console.screen.cells[size_t(row - 1)] = console.screen.cells[size_t(row)];
  BlankRow(console, console.windowBottom);
}

// A line end on the screen: column 1 of the next row, scrolling on the window's bottom row.
// From column 81 this is only the move to the next row that the filled row left pending.
void AdvanceLine(Console& console) noexcept {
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
void PutCell(Console& console, uint8_t character) noexcept {
  Screen& screen = console.screen;
  if (screen.cursorColumn > kScreenColumns) AdvanceLine(console);
  screen.At(screen.cursorRow, screen.cursorColumn) =
      Cell{character, console.foreground, console.background};
  ++screen.cursorColumn;
}

void PutCells(Console& console, std::string_view characters) noexcept {
  Screen& screen = console.screen;
  const uint8_t foreground = console.foreground;
  const uint8_t background = console.background;
  while (!characters.empty()) {
    if (screen.cursorColumn > kScreenColumns) AdvanceLine(console);
    const size_t fit =
        std::min(characters.size(), size_t(kScreenColumns + 1 - screen.cursorColumn));
    Cell* cell = &screen.At(screen.cursorRow, screen.cursorColumn);
    for (size_t i = 0; i < fit; ++i) cell[i] = Cell{uint8_t(characters[i]), foreground, background};
    screen.cursorColumn += int(fit);
    characters.remove_prefix(fit);
  }
}

void FillWindow(Console& console) noexcept {
  BlankRow(console, console.windowTop);
  auto& cells = console.screen.cells;
  for (int row = console.windowTop + 1; row <= console.windowBottom; ++row)
    cells[size_t(row - 1)] = cells[size_t(console.windowTop - 1)];
  console.screen.cursorRow = console.windowTop;
  console.screen.cursorColumn = 1;
}

}  // namespace lorvex
