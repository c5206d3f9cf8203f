// The window of rows over the screen model, in which printing and the line editor write: blank
// cells in the current colours, scrolling, line ends and wrapping at the row's end.
#pragma once

#include <cstdint>
#include <string_view>

#include "console/console.h"
#include "host/screen.h"

namespace lorvex {

Cell BlankCell(const Console& console) noexcept;
void BlankRow(Console& console, int row) noexcept;
// The window's rows move up by one; its bottom row becomes empty. Rows outside do not move.
void ScrollWindow(Console& console) noexcept;
// A line end on the screen: column 1 of the next row, scrolling on the window's bottom row.
// From column 81 this is only the move to the next row that the filled row left pending.
void AdvanceLine(Console& console) noexcept;
// Writes one character at the cursor, wrapping first when the row is already full.
void PutCell(Console& console, uint8_t character) noexcept;
// Writes the characters one after another at the cursor, as PutCell does each of them.
void PutCells(Console& console, std::string_view characters) noexcept;
// Blanks the whole window and puts the cursor at its top left.
void FillWindow(Console& console) noexcept;

}  // namespace lorvex
