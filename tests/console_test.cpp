// The console: printing, wrapping and scrolling, the status line, the prompt, key waits, the
// transcript the plain stream sees, and line mode.
#include "console/console.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <optional>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include "files/numbers.h"
#include "console/window.h"
#include "state/control.h"
#include "state/failure_trap.h"
#include "state/game_state.h"
#include "host/code_page.h"
#include "tests/test_support.h"

namespace lorvex {
namespace {

using testing::PrintTo;

using testing::Keys;
using testing::Repeat;
using testing::TestConsole;

// ---- Printing, wrapping, control codes --------------------------------------------------------

struct PrintStep {
  bool line;  // PrintLine, else PrintText
  std::string text;
};

struct PrintCase {
  const char* name;
  std::vector<PrintStep> steps;
  std::vector<std::pair<int, std::string>> rows;  // row number and its text (trailing blanks off)
  // Column 81 means that the row is full and the cursor has not yet moved down.
  std::pair<int, int> cursor;                     // row, column
};

class PrintingTable : public ::testing::TestWithParam<PrintCase> {};

TEST_P(PrintingTable, ScreenAndCursor) {
  const PrintCase& c = GetParam();
  TestConsole tc;
  for (const PrintStep& step : c.steps) {
    if (step.line) {
      PrintLine(tc.state, step.text);
    } else {
      PrintText(tc.state, step.text);
    }
  }
  // Only the rows a case lists are compared; a case that needs a row to be empty must list it with
  // an empty text.
  for (const auto& [row, text] : c.rows) EXPECT_EQ(tc.Row(row), text) << "row " << row;
  EXPECT_EQ(tc.state.console.screen.cursorRow, c.cursor.first);
  EXPECT_EQ(tc.state.console.screen.cursorColumn, c.cursor.second);
}

// 80 characters fill a row exactly. 69 leave the cursor in column 70, with 11 columns free, which
// is the limit the cases with 11 and 12 characters test.
const std::string k80 = Repeat('x', 80);
const std::string k69 = Repeat('p', 69);

// A text longer than the rest of the row starts on the next one, unless the cursor is in column 1.
// From column 70, 11 characters fit and end in column 81, while 12 go below. At column 81 a line
// end only moves down, so no empty row appears. A tab writes blanks up to the next column that is
// one more than a multiple of 8, so from 9 it goes to 17. Some literals are split after a hex
// escape, because a following `A` would be read as one more hex digit.
INSTANTIATE_TEST_SUITE_P(
    Console, PrintingTable,
    ::testing::Values(
        PrintCase{"Line80FillsOneRow",
                  {{true, k80}, {true, "next"}},
                  {{1, k80}, {2, "next"}, {3, ""}},
                  {3, 1}},
        PrintCase{"Text80LeavesColumn81", {{false, k80}}, {{1, k80}, {2, ""}}, {1, 81}},
        PrintCase{"Text81TakesTwoRows", {{false, k80 + "y"}}, {{1, k80}, {2, "y"}}, {2, 2}},
        PrintCase{"LineEndAtColumn81OnlyMovesDown",
                  {{false, k80}, {true, ""}, {true, "z"}},
                  {{1, k80}, {2, "z"}},
                  {3, 1}},
        PrintCase{"TextAfterColumn81StartsBelow",
                  {{false, k80}, {false, "ab"}},
                  {{1, k80}, {2, "ab"}},
                  {2, 3}},
        PrintCase{"TwelveCharactersAtColumn70GoBelow",
                  {{false, k69}, {false, "abcdefghijkl"}},
                  {{1, k69}, {2, "abcdefghijkl"}},
                  {2, 13}},
        PrintCase{"ElevenCharactersAtColumn70Stay",
                  {{false, k69}, {false, "abcdefghijk"}},
                  {{1, k69 + "abcdefghijk"}, {2, ""}},
                  {1, 81}},
        PrintCase{"EmptyTextNeverBreaks", {{false, k80}, {false, ""}}, {{1, k80}}, {1, 81}},
        PrintCase{"LongTextWrapsWithoutRegardToWords",
                  {{true, Repeat('w', 75) + " hello world"}},
                  {{1, Repeat('w', 75) + " hell"}, {2, "o world"}},
                  {3, 1}},
        PrintCase{
            "CrLfGivesTwoLineEnds", {{true, "ab\r\ncd"}}, {{1, "ab"}, {2, ""}, {3, "cd"}}, {4, 1}},
        PrintCase{"LoneLfAndCrEachEndALine",
                  {{false, "a\nb\rc"}},
                  {{1, "a"}, {2, "b"}, {3, "c"}},
                  {3, 2}},
        PrintCase{"TabAtColumn1GoesTo9", {{false, "\t"}}, {{1, ""}}, {1, 9}},
        PrintCase{"TabAtColumn9GoesTo17", {{false, "12345678\t"}}, {}, {1, 17}},
        PrintCase{"TabMidCell", {{false, "a\tb"}}, {{1, "a       b"}}, {1, 10}},
        PrintCase{
            "TabAtColumn73FillsTheRow", {{false, Repeat('t', 72) + "\t"}}, {{2, ""}}, {1, 81}},
        PrintCase{"CursorHomeCode11", {{false, "abc\x0bX"}}, {{1, "Xbc"}}, {1, 2}},
        PrintCase{"CursorRightLeftCodes",
                  {{false,
                    "abc\x1d\x1d"
                    "X\x1cY"}},
                  {{1, "aXcY"}},
                  {1, 5}},
        PrintCase{"CursorUpDownCodes",
                  {{true, "abc"},
                   {false,
                    "\x1e"
                    "X\x1f\x1fY"}},
                  {{1, "Xbc"}, {2, ""}, {3, " Y"}},
                  {3, 3}},
        PrintCase{"CursorCodesStayInTheWindow",
                  {{false,
                    "\x1e\x1d"
                    "A"}},
                  {{1, "A"}},
                  {1, 2}},
        PrintCase{
            "ClearCode12", {{true, "old"}, {false, "x\x0cnew"}}, {{1, "new"}, {2, ""}}, {1, 4}},
        PrintCase{"OtherControlCodesAreShown",
                  {{false, std::string("\x01\x1b\x7f\xb0", 4)}},
                  {{1, std::string("\x01\x1b\x7f\xb0", 4)}},
                  {1, 5}}),
    [](const auto& info) { return std::string(info.param.name); });

// The bell takes no cell, so `b` stands directly beside `a`.
TEST(Console, BellCodeRingsAndPrintsNothing) {
  TestConsole tc;
  PrintText(tc.state, "a\ab");
  EXPECT_EQ(tc.bells, 1);
  EXPECT_EQ(tc.Row(1), "ab");
}

// The length is given because a string built from the bare literal would end at the zero byte.
// Column 4 shows that the byte took a cell of its own.
TEST(Console, NulByteIsShownAsItsCell) {
  TestConsole tc;
  PrintText(tc.state, std::string("a\0b", 3));
  EXPECT_EQ(tc.state.console.screen.At(1, 2).character, 0);
  EXPECT_EQ(tc.state.console.screen.cursorColumn, 4);
}

// The window starts as rows 1 to 24. After 23 lines the cursor is in row 24, and each of the other
// 7 line ends scrolls once, so `L8` is on top, `L30` is in row 23 and row 24 is empty. Row 25 lies
// outside and must not move.
TEST(Console, ScrollingKeepsRowsOutsideTheWindow) {
  TestConsole tc;
  tc.state.console.screen.At(25, 1).character = 'Z';
  for (int i = 1; i <= 30; ++i) PrintLine(tc.state, std::string("L").append(std::to_string(i)));
  EXPECT_EQ(tc.Row(1), "L8");
  EXPECT_EQ(tc.Row(23), "L30");
  EXPECT_EQ(tc.Row(24), "");
  EXPECT_EQ(tc.Row(25), "Z");
  EXPECT_EQ(tc.state.console.screen.cursorRow, 24);
}

// The window is now rows 2 to 25, again 24 rows, so the same 30 lines scroll 7 times and
// everything stands one row lower than without a status line.
TEST(Console, ScrollingBelowTheStatusLineLeavesItInPlace) {
  TestConsole tc;
  tc.state.score = 5;
  tc.state.maximumPoints = 100;
  DrawStatusLine(tc.state, "Hall");
  std::string status = tc.Row(1);
  for (int i = 1; i <= 30; ++i) PrintLine(tc.state, std::string("L").append(std::to_string(i)));
  EXPECT_EQ(tc.Row(1), status);
  EXPECT_EQ(tc.state.console.screen.At(1, 1).background, kLightGrey);
  EXPECT_EQ(tc.Row(2), "L8");
  EXPECT_EQ(tc.Row(24), "L30");
  EXPECT_EQ(tc.Row(25), "");
  // The row scrolled in takes the current black background, not the grey of the status line.
  EXPECT_EQ(tc.state.console.screen.At(25, 1).background, kBlack);
}

TEST(Console, ClearWindowClearsOnlyTheWindow) {
  TestConsole tc;
  tc.state.console.screen.At(25, 3).character = 'Z';
  PrintLine(tc.state, "text");
  ClearWindow(tc.state);
  EXPECT_EQ(tc.Row(1), "");
  EXPECT_EQ(tc.Row(25), "  Z");
  EXPECT_EQ(tc.state.console.screen.cursorRow, 1);

  // With the status line the window becomes rows 2 to 25. The same call must now keep row 1, leave
  // row 25 empty and put the cursor in row 2.
  DrawStatusLine(tc.state, "Room");
  PrintLine(tc.state, "more");
  ClearWindow(tc.state);
  EXPECT_EQ(tc.Row(1).substr(0, 5), " Room");
  EXPECT_EQ(tc.Row(2), "");
  EXPECT_EQ(tc.Row(25), "");
  EXPECT_EQ(tc.state.console.screen.cursorRow, 2);
  EXPECT_EQ(tc.state.console.screen.cursorColumn, 1);
}

// A cell takes the foreground and background that are set when it is printed. The two calls swap
// the colours, so mixing up the arguments would show.
TEST(Console, PrintingUsesTheCurrentColours) {
  TestConsole tc;
  SetColours(tc.state, 0, 7);
  PrintText(tc.state, "a");
  EXPECT_EQ(tc.state.console.screen.At(1, 1), (Cell{'a', 0, 7}));
  SetColours(tc.state, 7, 0);
  PrintText(tc.state, "b");
  EXPECT_EQ(tc.state.console.screen.At(1, 2), (Cell{'b', 7, 0}));
}

// ---- Window and cursor ------------------------------------------------------------------------

TEST(Console, IllegalWindowAndCursorValuesHaveNoEffect) {
  struct Case {
    int top, bottom;
  };
  // The screen has 25 rows, counted from 1. The cases are a top of 0, a bottom above the top, and
  // a bottom or top past the last row.
  for (Case c : {Case{0, 5}, Case{5, 4}, Case{1, 26}, Case{26, 26}}) {
    TestConsole tc;
    // The cursor leaves its first place because a legal `SetWindow` would move it to the window's
    // top row; still being in row 3 proves that nothing was done.
    MoveCursor(tc.state, 3, 4);
    // Failures are recorded here and not thrown, so the field is cleared first to make sure that
    // the value found comes from the call under test.
    tc.state.trap.lastFailure = 0;
    SetWindow(tc.state, c.top, c.bottom);
    EXPECT_EQ(tc.state.trap.lastFailure, kIllegalFunctionCall) << c.top << "," << c.bottom;
    EXPECT_EQ(tc.state.console.windowTop, 1);
    EXPECT_EQ(tc.state.console.windowBottom, 24);
    EXPECT_EQ(tc.state.console.screen.cursorRow, 3);
  }
  struct CursorCase {
    int row, column;
  };
  for (CursorCase c : {CursorCase{0, 1}, CursorCase{1, 0}, CursorCase{1, 81}, CursorCase{26, 1}}) {
    TestConsole tc;
    tc.state.trap.lastFailure = 0;
    MoveCursor(tc.state, c.row, c.column);
    EXPECT_EQ(tc.state.trap.lastFailure, kIllegalFunctionCall) << c.row << "," << c.column;
    EXPECT_EQ(tc.state.console.screen.cursorRow, 1);
    EXPECT_EQ(tc.state.console.screen.cursorColumn, 1);
  }
  // Row 1 is on the screen but above this window, so it is refused too, and the cursor stays in
  // row 2 where `SetWindow` put it.
  TestConsole tc;
  SetWindow(tc.state, 2, 25);
  MoveCursor(tc.state, 1, 1);
  EXPECT_EQ(tc.state.trap.lastFailure, kIllegalFunctionCall);
  EXPECT_EQ(tc.state.console.screen.cursorRow, 2);
}

TEST(Console, LegalWindowAndCursor) {
  TestConsole tc;
  PrintLine(tc.state, "keep");
  // Setting a window moves the cursor to column 1 of its top row and erases nothing: `keep`
  // remains in row 1, now outside the window.
  SetWindow(tc.state, 3, 10);
  EXPECT_EQ(tc.state.trap.lastFailure, 0);
  EXPECT_EQ(tc.state.console.screen.cursorRow, 3);
  EXPECT_EQ(tc.state.console.screen.cursorColumn, 1);
  EXPECT_EQ(tc.Row(1), "keep");
  MoveCursor(tc.state, 25, 80);  // row 25 is allowed outside the window
  MoveCursor(tc.state, 10, 1);
  MoveCursor(tc.state, 5, 80);
  EXPECT_EQ(tc.state.trap.lastFailure, 0);
  EXPECT_EQ(tc.state.console.screen.cursorRow, 5);
  EXPECT_EQ(tc.state.console.screen.cursorColumn, 80);
}

// A cursor in column 81 counts as being in the next row, since the next character would go there.
// The 77 characters just fit behind `abc`, so they stay in row 1 and fill it. In the window's
// bottom row the answer stays 24.
TEST(Console, CursorRowLooksPastAFullRow) {
  TestConsole tc;
  PrintText(tc.state, "abc");
  EXPECT_EQ(CursorRow(tc.state), 1);
  PrintText(tc.state, Repeat('x', 77));
  EXPECT_EQ(tc.state.console.screen.cursorColumn, 81);
  EXPECT_EQ(CursorRow(tc.state), 2);
  MoveCursor(tc.state, 24, 1);
  PrintText(tc.state, k80);
  EXPECT_EQ(CursorRow(tc.state), 24);  // the bottom row; it does not scroll
  EXPECT_EQ(tc.Row(24), k80);
}

// ---- Status line ------------------------------------------------------------------------------

int FindColumn(const TestConsole& tc, int row, char c) {
  for (int column = 1; column <= kScreenColumns; ++column)
    if (tc.state.console.screen.At(row, column).character == uint8_t(c)) return column;
  // Columns count from 1, so 0 can stand for a character that is not found.
  return 0;
}

// The expected bars fit 78 less the widths of both numbers, where a number without a minus counts
// one more for a blank. Here that is 78 - 2 - 4 = 72. The blank shows before the score but not
// after the slash.
TEST(Console, StatusLineScoreFiveOfHundred) {
  TestConsole tc;
  tc.state.score = 5;
  tc.state.maximumPoints = 100;
  DrawStatusLine(tc.state, "Hall");
  std::string row = tc.Row(1);
  EXPECT_EQ(FindColumn(tc, 1, '|'), 72);
  EXPECT_EQ(row.substr(0, 5), " Hall");
  // `substr` counts from 0, so 71 is column 72. The row text comes without its trailing blanks,
  // which is why columns 79 and 80 are looked at as cells.
  EXPECT_EQ(row.substr(71), "| 5/100");
  EXPECT_EQ(tc.state.console.screen.At(1, 79).character, ' ');
  EXPECT_EQ(tc.state.console.screen.At(1, 80).character, ' ');
  for (int column = 1; column <= kScreenColumns; ++column)
    EXPECT_EQ(tc.state.console.screen.At(1, column).foreground, kBlack) << column;
  for (int column = 1; column <= kScreenColumns; ++column)
    EXPECT_EQ(tc.state.console.screen.At(1, column).background, kLightGrey) << column;
  // Drawing also sets the state for the text that follows: the window below the line, light grey
  // on black, and the cursor at the window's start.
  EXPECT_EQ(tc.state.console.windowTop, 2);
  EXPECT_EQ(tc.state.console.windowBottom, 25);
  EXPECT_EQ(tc.state.console.foreground, kLightGrey);
  EXPECT_EQ(tc.state.console.background, kBlack);
  EXPECT_EQ(tc.state.console.screen.cursorRow, 2);
  EXPECT_EQ(tc.state.console.screen.cursorColumn, 1);
}

// The bar stands at 78 - 2 - 3 = 73 and the numbers end in column 79, so the blank behind them
// fills column 80. That must not push the cursor into a new row and colour it.
TEST(Console, StatusLineNegativeScoreAndMaximumEndInColumn80) {
  TestConsole tc;
  tc.state.score = -5;
  tc.state.maximumPoints = -10;
  DrawStatusLine(tc.state, "Hall");
  EXPECT_EQ(FindColumn(tc, 1, '|'), 73);
  EXPECT_EQ(tc.Row(1).substr(72), "|-5/-10");
  EXPECT_EQ(tc.state.console.screen.At(1, 80).character, ' ');
  EXPECT_EQ(tc.state.console.screen.At(1, 80).background, kLightGrey);
  EXPECT_EQ(tc.Row(2), "");  // the part ending in column 80 leaves no stray row
  EXPECT_EQ(tc.state.console.screen.cursorRow, 2);
}

TEST(Console, StatusLineStartColumnLimits) {
  struct Case {
    int16_t score, maximum;
    int bar;
    std::string part;
  };
  // The shortest and the longest numbers bound the bar's place: 78 - 2 - 2 = 74 for zeros and 78 -
  // 6 - 6 = 66 for both ends of the 16-bit range, since 32767 with its blank is as wide as -32768.
  for (const Case& c : {Case{0, 0, 74, "| 0/0"}, Case{-32768, -32768, 66, "|-32768/-32768"},
                        Case{32767, 32767, 66, "| 32767/32767"}}) {
    TestConsole tc;
    tc.state.score = c.score;
    tc.state.maximumPoints = c.maximum;
    DrawStatusLine(tc.state, "R");
    EXPECT_EQ(FindColumn(tc, 1, '|'), c.bar) << c.part;
    EXPECT_EQ(tc.Row(1).substr(size_t(c.bar - 1)), c.part);
  }
}

TEST(Console, StatusLineTitleOf79Characters) {
  TestConsole tc;
  tc.state.score = 5;
  tc.state.maximumPoints = 100;
  // The title starts in column 2, so its 79 characters reach column 80. The score part with its
  // closing blank covers columns 72 to 79 and leaves the `Z` visible.
  std::string title = Repeat('a', 78) + "Z";
  DrawStatusLine(tc.state, title);
  std::string row = tc.Row(1);
  EXPECT_EQ(row.size(), 80u);
  EXPECT_EQ(row.substr(0, 71), " " + Repeat('a', 70));
  EXPECT_EQ(row.substr(71, 8), "| 5/100 ");
  EXPECT_EQ(row[79], 'Z');
  EXPECT_EQ(tc.Row(2), "");
  EXPECT_EQ(tc.state.console.screen.cursorRow, 2);
}

// The first 79 characters end in column 80 and the other seven run on into row 2, in the status
// line's colours. The cursor still goes to the start of row 2, so later text overwrites them:
// `text` replaces `OVER`.
TEST(Console, StatusLineLongTitleWrapsIntoRow2) {
  TestConsole tc;
  std::string title = Repeat('a', 79) + "OVERLAP";
  DrawStatusLine(tc.state, title);
  EXPECT_EQ(tc.Row(2), "OVERLAP");
  EXPECT_EQ(tc.state.console.screen.At(2, 1).background, kLightGrey);
  EXPECT_EQ(tc.state.console.screen.cursorRow, 2);
  EXPECT_EQ(tc.state.console.screen.cursorColumn, 1);
  PrintText(tc.state, "text");
  EXPECT_EQ(tc.Row(2), "textLAP");
}

// The transcript gets the line in brackets and without the blank of column 1. `Hall` ends in
// column 5 and the bar is in column 72, which makes 66 blanks. `before` had no line end, so one is
// put in ahead of the bracket.
TEST(Console, StatusLineIsOneTranscriptLine) {
  TestConsole tc;
  tc.state.score = 5;
  tc.state.maximumPoints = 100;
  PrintText(tc.state, "before");
  DrawStatusLine(tc.state, "Hall");
  PrintLine(tc.state, "after");
  EXPECT_EQ(tc.transcript, "before\n[Hall" + Repeat(' ', 66) + "| 5/100]\nafter\n");
  // Had `quiet` been left on, text printed after the status line would be missing from the
  // transcript.
  EXPECT_FALSE(tc.state.console.quiet);
}

// ---- Prompt and trimming ----------------------------------------------------------------------

TEST(Console, NameThenPromptOnOneRow) {
  TestConsole tc;
  // The keys are queued first, since `PromptLine` reads until it has a whole line.
  tc.TypeLine("look");
  PrintText(tc.state, "Hero");
  EXPECT_EQ(PromptLine(tc.state, "> "), "look");
  EXPECT_EQ(tc.Row(1), "Hero> look");
  EXPECT_EQ(tc.state.console.screen.cursorRow, 2);
  EXPECT_EQ(tc.state.console.screen.cursorColumn, 1);
  EXPECT_EQ(tc.transcript, "Hero> look\n");
}

// Two columns are free and the prompt has five characters. `PrintText` would move such a text to
// the next row as a whole; the prompt is split where the row ends instead, as `ab` and `c> `.
TEST(Console, PromptContinuesOnTheRowAndWraps) {
  TestConsole tc;
  tc.TypeLine("go");
  PrintText(tc.state, Repeat('.', 78));
  EXPECT_EQ(PromptLine(tc.state, "abc> "), "go");
  EXPECT_EQ(tc.Row(1), Repeat('.', 78) + "ab");
  EXPECT_EQ(tc.Row(2), "c> go");
}

struct TrimCase {
  const char* name;
  std::string typed;
  std::string answer;
  // When this is set `answer` is not used: the test types a second line, `ok`, and expects that
  // one back.
  bool refused;
};

class PromptTrimming : public ::testing::TestWithParam<TrimCase> {};

TEST_P(PromptTrimming, Answer) {
  const TrimCase& c = GetParam();
  TestConsole tc;
  tc.TypeLine(c.typed);
  // A refused line makes the prompt ask again. Without a second line the input would run out and
  // the prompt would throw.
  if (c.refused) tc.TypeLine("ok");
  EXPECT_EQ(PromptLine(tc.state, "> "), c.refused ? "ok" : c.answer);
  if (c.refused) {
    EXPECT_EQ(tc.Row(1), "> " + c.typed);
    EXPECT_EQ(tc.Row(2), "");
    EXPECT_EQ(tc.Row(3), "Redo from start");
    EXPECT_EQ(tc.Row(4), "> ok");
    EXPECT_EQ(tc.transcript, "> " + c.typed + "\n\nRedo from start\n> ok\n");
  } else {
    EXPECT_EQ(tc.Row(2), "");
    EXPECT_EQ(tc.state.console.screen.cursorRow, 2);
  }
}

// A comma outside quotes, or anything but blanks after a closing quote, refuses the line. Quotes
// count only at the start: there they are removed and protect commas, and an unclosed one runs to
// the end of the line. Further inside, as in `say "hi"`, they are ordinary characters. Blanks
// around an unquoted answer are cut off.
INSTANTIATE_TEST_SUITE_P(
    Console, PromptTrimming,
    ::testing::Values(TrimCase{"CommaRefused", "a,b", "", true},
                      TrimCase{"QuotedComma", "\"a,b\"", "a,b", false},
                      TrimCase{"UnclosedQuote", "\"abc", "abc", false},
                      TrimCase{"TextAfterQuote", "\"abc\"x", "", true},
                      TrimCase{"BlanksAfterQuote", "\"abc\"   ", "abc", false},
                      TrimCase{"Empty", "", "", false}, TrimCase{"Blanks", "    ", "", false},
                      TrimCase{"LeadingAndTrailingBlanks", "  take lamp  ", "take lamp", false},
                      TrimCase{"TrailingComma", "look,", "", true},
                      TrimCase{"QuoteInsideUnquoted", "say \"hi\"", "say \"hi\"", false}),
    [](const auto& info) { return std::string(info.param.name); });

// `Hero` was printed by the caller and is not repeated. The new prompt is in row 4 because an
// empty row and the message come between.
TEST(Console, RedoShowsOnlyThePromptAgain) {
  TestConsole tc;
  tc.TypeLine("a,b");
  tc.TypeLine("c");
  PrintText(tc.state, "Hero");
  EXPECT_EQ(PromptLine(tc.state, "> "), "c");
  EXPECT_EQ(tc.Row(1), "Hero> a,b");
  EXPECT_EQ(tc.Row(4), "> c");
}

// The input ends after one key without Enter. The unfinished `a` does not reach the transcript,
// since a typed line is sent only when it is complete.
TEST(Console, EndOfInputAtPromptEndsTheProgram) {
  TestConsole tc;
  tc.Key('a');
  EXPECT_THROW(PromptLine(tc.state, "> "), ProgramEndRequest);
  EXPECT_EQ(tc.transcript, "> ");
}

// ---- Waiting for a key ------------------------------------------------------------------------

TEST(Console, WaitForKeyAfterTwoTypedAheadKeys) {
  // The flag `true` marks a key typed ahead of the wait. Such keys go to the buffer but do not end
  // the wait; `c` does. The wait then removes the oldest key in the buffer, here `a`, and not the
  // one that ended it.
  TestConsole tc;
  tc.Key('a', true);
  tc.Key('b', true);
  tc.Key('c');
  tc.Key(kKeyEnter);
  WaitForKey(tc.state);
  EXPECT_EQ(tc.state.console.keyBuffer, (std::deque<int>{'b', 'c'}));
  EXPECT_EQ(tc.keys.size(), 1u);  // Enter is still to come
  EXPECT_EQ(PromptLine(tc.state, "> "), "bc");
  EXPECT_EQ(tc.transcript, "> bc\n");
}

// With nothing typed ahead, the key that ends the wait is itself the oldest in the buffer, so it
// is the one removed and the next prompt does not see it.
TEST(Console, WaitForKeyDropsTheKeyThatEndedIt) {
  TestConsole tc;
  tc.Key('a');
  tc.TypeLine("x");
  WaitForKey(tc.state);
  EXPECT_TRUE(tc.state.console.keyBuffer.empty());
  EXPECT_EQ(PromptLine(tc.state, "> "), "x");
  EXPECT_EQ(tc.presents, 3);  // one for the wait, two for the prompt's keys
}

// A modifier ends the wait without entering the buffer. The buffer is then empty, so there is
// nothing to remove, and `x` and Enter are still to come.
TEST(Console, WaitForKeyEndsOnAModifierAndDropsNothing) {
  TestConsole tc;
  tc.Key(kKeyModifier);
  tc.TypeLine("x");
  WaitForKey(tc.state);
  EXPECT_TRUE(tc.state.console.keyBuffer.empty());
  EXPECT_EQ(tc.keys.size(), 2u);
  EXPECT_EQ(PromptLine(tc.state, "> "), "x");
}

// The last modifier ends the wait and the oldest key, `a`, is removed although a modifier puts
// nothing in the buffer itself.
TEST(Console, WaitForKeyModifierWithTypedAheadKeys) {
  TestConsole tc;
  tc.Key('a', true);
  tc.Key('b', true);
  tc.Key(kKeyModifier, true);  // typed ahead: leaves nothing
  tc.Key(kKeyModifier);
  WaitForKey(tc.state);
  EXPECT_EQ(tc.state.console.keyBuffer, (std::deque<int>{'b'}));
}

TEST(Console, WaitForKeyPrintsNothing) {
  TestConsole tc;
  tc.Key('a');
  WaitForKey(tc.state);
  EXPECT_EQ(tc.transcript, "");
  EXPECT_EQ(tc.Row(1), "");
}

// Ctrl+C also discards the keys typed ahead, prints its mark where the cursor stands and sends no
// line end.
TEST(Console, CtrlCAtAWaitBreaks) {
  TestConsole tc;
  tc.Key('a', true);
  tc.Key(kKeyCtrlC);
  PrintText(tc.state, "Press any key...");
  EXPECT_THROW(WaitForKey(tc.state), ProgramEndRequest);
  EXPECT_TRUE(tc.state.console.keyBuffer.empty());
  EXPECT_EQ(tc.Row(1), "Press any key...*Break*");
  EXPECT_EQ(tc.transcript, "Press any key...*Break*");
  EXPECT_EQ(tc.presents, 2);  // before the wait and after *Break*
}

// The end of input throws the same request as Ctrl+C but prints nothing.
TEST(Console, EndOfInputAtAWaitEndsTheProgram) {
  TestConsole tc;
  EXPECT_THROW(WaitForKey(tc.state), ProgramEndRequest);
  EXPECT_EQ(tc.transcript, "");
}

// ---- Transcript -------------------------------------------------------------------------------

TEST(Console, TranscriptHasNoSoftWraps) {
  // Only a real line end becomes one in the transcript. The 100 characters take two rows on the
  // screen, and the 20 do not fit into the 10 columns left behind the 70, yet both stay unbroken
  // here.
  TestConsole tc;
  std::string hundred = Repeat('h', 100);
  PrintLine(tc.state, hundred);
  PrintText(tc.state, Repeat('s', 70));
  PrintText(tc.state, Repeat('t', 20));  // starts on a new row: not a hard line end
  PrintLine(tc.state, "");
  EXPECT_EQ(tc.transcript, hundred + "\n" + Repeat('s', 70) + Repeat('t', 20) + "\n");
}

// CR and LF are two line ends here as well, and a tab arrives as the blanks it showed: seven
// behind an `x` in column 1. Codes that move the cursor, clear the window or ring leave no trace.
TEST(Console, TranscriptLineEndsTabsAndSilentCodes) {
  TestConsole tc;
  PrintLine(tc.state, "a\r\nb");
  PrintLine(tc.state, "x\ty");
  PrintLine(tc.state, "p\x0b\x1c\x1d\x1e\x1f\x07q\x0cr");
  EXPECT_EQ(tc.transcript, "a\n\nb\nx       y\npqr\n");
}

// Backspace removes the `x`, then two blanks are inserted at the start. The transcript gets the
// line as it finally stood, with these blanks, while the answer is trimmed.
TEST(Console, TranscriptOfAnEditedLineIsTheFinalLine) {
  TestConsole tc;
  for (int key : Keys({"lookx", kKeyBackspace, kKeyHome, kKeyInsert, "  ", kKeyEnter})) tc.Key(key);
  EXPECT_EQ(PromptLine(tc.state, "> "), "look");
  EXPECT_EQ(tc.transcript, ">   look\n");
}

// `quiet` holds back the transcript only; the screen still shows the text.
TEST(Console, QuietPrintingSendsNothing) {
  TestConsole tc;
  tc.state.console.quiet = true;
  PrintLine(tc.state, "hidden");
  EXPECT_EQ(tc.transcript, "");
  EXPECT_EQ(tc.Row(1), "hidden");
}

// The transcript's events as they come, each a kind and its text.
std::vector<std::pair<TranscriptEvent, std::string>>& RecordEvents(TestConsole& tc) {
  // The static vector outlives the call, so the callback can fill it without a capture. All calls
  // share it: a new call empties what an earlier caller still refers to, so only one recording can
  // be in use at a time.
  static std::vector<std::pair<TranscriptEvent, std::string>> events;
  events.clear();
  tc.host.transcript = [](TranscriptEvent event, std::string_view text) {
    events.emplace_back(event, std::string(text));
  };
  return events;
}

TEST(Console, ALongTextGoesToTheTranscriptInPiecesOf64KiB) {
  TestConsole tc;
  auto& events = RecordEvents(tc);
  // The tab at column 16 shows as one blank, the last of the first piece.
  PrintLine(tc.state, Repeat('x', 65535) + "\t" + Repeat('y', 70000));
  // 65535 + 1 + 70000 bytes make 135536: two full pieces, one of 4464 bytes, and the line end as
  // an event of its own.
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[0].second.size(), 65536u);
  EXPECT_EQ(events[1].second.size(), 65536u);
  EXPECT_EQ(events[2].second.size(), 135536u - 2 * 65536);
  EXPECT_TRUE(events[0].second + events[1].second + events[2].second ==
              Repeat('x', 65535) + " " + Repeat('y', 70000));
  EXPECT_EQ(events[3].first, TranscriptEvent::LineEnd);
}

// Printing one byte at a time, the plainest way: where a byte shows, what the control codes
// do, and the transcript's pieces. Printing runs of bytes at once must give the same.
struct BytePrinter {
  // A reference, so the printer changes the caller's console directly. The test gives it a copy,
  // never the console being checked.
  Console& console;
  std::vector<std::pair<TranscriptEvent, std::string>>& events;
  // Bytes shown but not yet sent as an event.
  std::string run;

  // An empty run gives no event, so two line ends in a row have no empty text between them.
  void Flush() {
    if (!run.empty()) events.emplace_back(TranscriptEvent::Text, run);
    run.clear();
  }
  void LineEnd() {
    // The pending text has to go out before the line end, or the events would come in the wrong
    // order.
    Flush();
    AdvanceLine(console);
    events.emplace_back(TranscriptEvent::LineEnd, "");
  }
  void Show(uint8_t character) {
    PutCell(console, character);
    run += char(character);
  }
  void Byte(uint8_t byte) {
    Screen& screen = console.screen;
    switch (byte) {
      case '\t':
        // The blank is written before the column is tested, so a tab on a tab stop still moves:
        // from column 9 it writes eight blanks to reach 17. From 73 it stops at 81, with the row
        // full.
        do Show(' ');
        while ((screen.cursorColumn - 1) % 8 != 0);
        break;
      case '\n':
      case '\r':
        LineEnd();
        break;
      case 11:
        // The cursor codes do not flush, so the text before and after them stays one transcript
        // piece.
        screen.cursorRow = console.windowTop;
        screen.cursorColumn = 1;
        break;
      case 12:
        FillWindow(console);
        break;
      case 28:
        // The move right stops in column 80; from 81, behind a full row, it changes nothing.
        if (screen.cursorColumn < kScreenColumns) ++screen.cursorColumn;
        break;
      case 29:
        if (screen.cursorColumn > 1) --screen.cursorColumn;
        break;
      case 30:
        if (screen.cursorRow > console.windowTop) --screen.cursorRow;
        break;
      case 31:
        if (screen.cursorRow < console.windowBottom) ++screen.cursorRow;
        break;
      default:
        // The bell's code would land here and be shown as a cell, which is why the random texts
        // must not contain it.
        Show(byte);
    }
  }
};

TEST(Console, PrintingRunsOfBytesIsPrintingThemOneByOne) {
  // The fixed seed gives the same sequence in every run, so a round that fails can be repeated.
  std::mt19937 random(20261223);
  const std::string acting = "\t\n\r\x0b\x0c\x1c\x1d\x1e\x1f";
  for (int round = 0; round < 400; ++round) {
    TestConsole tc;
    auto& events = RecordEvents(tc);
    const int top = 1 + int(random() % 25);
    // For a top of 25 the divisor is 26 - 25 = 1, never 0, and gives a window of one row. The
    // bottom cannot exceed 25.
    const int bottom = top + int(random() % unsigned(26 - top));
    SetWindow(tc.state, top, bottom);
    MoveCursor(tc.state, top + int(random() % unsigned(bottom - top + 1)), 1 + int(random() % 80));
    SetColours(tc.state, int(random() % 16), int(random() % 8));
    // The copy is taken after the window, cursor and colours are set, so both consoles start
    // alike.
    Console expected = tc.state.console;
    std::vector<std::pair<TranscriptEvent, std::string>> expectedEvents;
    // The four texts share one console, so the later ones start wherever the earlier ones ended,
    // also behind a full row.
    for (int step = 0; step < 4; ++step) {
      std::string text;
      for (size_t i = random() % 400; i > 0; --i) {
        const unsigned pick = random() % 16;
        const unsigned any = random() % 256;  // the bell's code is not printed here
        // Of 16 picks, one gives a code that acts, one gives some byte other than the bell's, and
        // the other 14 give letters, which makes long runs with codes in between.
        text += pick == 0   ? acting[random() % acting.size()]
                : pick == 1 ? char(any == 7 ? 'b' : any)
                            : char('a' + random() % 26);
      }
      const bool line = random() % 2 == 0;
      // A text that does not fit on the rest of the row starts on the next one.
      const int column = expected.screen.cursorColumn;
      // In column 1 a long text stays, as moving it would leave an empty row. The move is made on
      // the console alone and adds no line end event, since the transcript has no soft wraps.
      if (column != 1 && text.size() > size_t(81 - column)) AdvanceLine(expected);
      BytePrinter bytes{expected, expectedEvents, {}};
      for (unsigned char byte : text) bytes.Byte(byte);
      if (line) {
        bytes.LineEnd();
        PrintLine(tc.state, text);
      } else {
        // Each print call sends its own text, so the run must not be carried over into the next
        // step.
        bytes.Flush();
        PrintText(tc.state, text);
      }
      ASSERT_TRUE(tc.state.console.screen.cells == expected.screen.cells) << "round " << round;
      ASSERT_EQ(tc.state.console.screen.cursorRow, expected.screen.cursorRow);
      ASSERT_EQ(tc.state.console.screen.cursorColumn, expected.screen.cursorColumn);
      // The events are not cleared between steps, so each comparison covers the whole round so
      // far.
      ASSERT_TRUE(events == expectedEvents) << "round " << round;
    }
  }
}

// The bytes go out as they are, with no conversion to another encoding.
TEST(Console, TranscriptBytesAreCodePageBytes) {
  TestConsole tc;
  PrintText(tc.state, "\x01\xb0");
  EXPECT_EQ(tc.transcript, "\x01\xb0");
}

// ---- Line mode --------------------------------------------------------------------------------

TEST(Console, LineModePrompt) {
  TestConsole tc;
  // Three lines serve two prompts: the second is refused for its comma and the third replaces it.
  // The transcript shows the quotes as typed, while the answer comes without them.
  tc.TypeLines({"look", "a,b", "\"a,b\""});
  EXPECT_EQ(PromptLine(tc.state, "> "), "look");
  EXPECT_EQ(PromptLine(tc.state, "> "), "a,b");
  EXPECT_EQ(tc.transcript, "> look\n> a,b\n\nRedo from start\n> \"a,b\"\n");
  EXPECT_EQ(tc.Row(1), "> look");
}

TEST(Console, LineModeUsesTheLineEditor) {
  TestConsole tc;
  // Bytes inside a line act as keys. The backspace removes `c`; the literal is split because `d`
  // is a hex digit. The tab gives seven blanks, as if the line began in column 1, although the
  // prompt comes before it. A carriage return ends the line.
  tc.TypeLines(
      {"abc\x08"
       "d",
       "a\tb", Repeat('x', 300), std::string("go\r") + "ignored"});
  EXPECT_EQ(PromptLine(tc.state, "> "), "abd");
  EXPECT_EQ(PromptLine(tc.state, "> "), "a       b");
  EXPECT_EQ(PromptLine(tc.state, "> "), Repeat('x', 255));
  // The line holds 255 characters, and each of the 300 - 255 = 45 that find no room rings the
  // bell.
  EXPECT_EQ(tc.bells, 45);
  EXPECT_EQ(PromptLine(tc.state, "> "), "go");
}

// The byte 3 inside a line breaks like the Ctrl+C key: what stood before it is shown, and `cd` is
// not.
TEST(Console, LineModeCtrlCBreaks) {
  TestConsole tc;
  tc.TypeLines(
      {"ab\x03"
       "cd"});
  EXPECT_THROW(PromptLine(tc.state, "> "), ProgramEndRequest);
  EXPECT_EQ(tc.Row(1), "> ab*Break*");
}

TEST(Console, LineModeEndOfInput) {
  TestConsole tc;
  tc.TypeLines({});
  EXPECT_THROW(PromptLine(tc.state, "> "), ProgramEndRequest);
  EXPECT_THROW(WaitForKey(tc.state), ProgramEndRequest);
}

// In line mode a wait uses up a whole line, not one key, and does not echo it. The last wait finds
// no line left and ends the program.
TEST(Console, LineModeWaitTakesOneLine) {
  TestConsole tc;
  tc.TypeLines({"anything", "next"});
  WaitForKey(tc.state);
  EXPECT_EQ(PromptLine(tc.state, "> "), "next");
  EXPECT_EQ(tc.transcript, "> next\n");
  EXPECT_THROW(WaitForKey(tc.state), ProgramEndRequest);
}

}  // namespace
}  // namespace lorvex
