// The last screen as text for the normal screen: glyphs, rows trimmed, the status line first.
#include "host/screen_text.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "host/screen.h"

namespace lorvex::testing {
namespace {

void Put(Screen& screen, int row, int column, std::string_view bytes) {
  for (unsigned char byte : bytes) screen.At(row, column++).character = byte;
}

TEST(ScreenTextTest, RowsTrimmedGlyphsAndNoEmptyRowsAtTheBottom) {
  Screen screen;
  for (int column = 1; column <= kScreenColumns; ++column)
    screen.At(1, column) = Cell{' ', kBlack, kLightGrey};
  Put(screen, 1, 2, "Rocky Shore");
  Put(screen, 1, 73, "| 5/50");
  Put(screen, 2, 1, "You win.   ");
  // Row 3 stays empty and is kept; control bytes and bytes above 127 come as their glyphs; byte 0
  // shows as a blank and is trimmed like one.
  Put(screen, 4, 1, std::string_view("\x01\x1B[2J\x82\x07 x\0\0", 10));
  Put(screen, 5, 1, std::string(kScreenColumns, '-'));
  EXPECT_EQ(ScreenText(screen), " Rocky Shore" + std::string(60, ' ') +
                                    "| 5/50\n"
                                    "You win.\n"
                                    "\n"
                                    "\u263A\u2190[2J\u00E9\u2022 x\n" +
                                    std::string(kScreenColumns, '-') + "\n");
}

TEST(ScreenTextTest, AnEmptyScreenGivesNoText) {
  EXPECT_EQ(ScreenText(Screen{}), "");
}

}  // namespace
}  // namespace lorvex::testing
