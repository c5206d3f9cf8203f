// The screen model as plain text, for the normal screen once the terminal has been given back:
// what the player last saw stays readable in the terminal's scrollback.
#pragma once

#include <string>

#include "host/screen.h"

namespace lorvex {

// Every row from the top (so the status line comes first) as UTF-8 glyphs of the code page with
// its trailing blanks dropped and a line end after it; the empty rows at the bottom are left
// out. No colour, no escape code, no control byte but the line end.
std::string ScreenText(const Screen& screen);

}  // namespace lorvex
