// The line editor at the prompt: what each key does to the typed line, the line shown in the
// window as it wraps and scrolls, the cursor, and Ctrl-C.
#include "console/line_editor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "host/screen.h"
#include "state/control.h"
#include "state/game_state.h"
#include "tests/test_support.h"

namespace lorvex {
namespace {

using testing::PrintTo;

using testing::Keys;
using testing::Repeat;
using testing::TestConsole;

// Feeds key codes to the prompt and checks what comes back: the returned line, the bells, the
// screen rows, the cursor and the transcript. A table of EditCase rows covers the effect of single
// keys on the line; the tests after it cover drawing, wrapping, scrolling and breaking. Keys are
// queued before PromptLine is called, and it consumes them until Enter or Ctrl-C, so a test
// without one of those at the end would leave the prompt wanting more input.
struct EditCase {
  // Becomes part of the gtest name, so it must be unique in the table and free of blanks and
  // punctuation.
  const char* name;
  std::vector<int> keys;  // Enter is added
  std::string answer;
  int bells = 0;
};

class LineEditorKeys : public ::testing::TestWithParam<EditCase> {};

TEST_P(LineEditorKeys, ResultingLine) {
  const EditCase& c = GetParam();
  TestConsole tc;
  for (int key : c.keys) tc.Key(key);
  tc.Key(kKeyEnter);
  EXPECT_EQ(PromptLine(tc.state, "> "), c.answer);
  // Rows that give no count expect 0, so they also assert that their keys are silent.
  EXPECT_EQ(tc.bells, c.bells);
}

// The longest line the editor holds: one more typed character beeps and is dropped, while
// overwriting within it still works.
const std::string k255 = Repeat('x', 255);

// Editing starts in overwrite mode; Left and Home end insert mode, Backspace, Del and Tab keep it.
// Tab at the end adds blanks to the next multiple of 8. Inside the line in overwrite mode it
// deletes instead: from "xyzxyzxyzw" it takes 8 characters, leaving "zw", and Z makes that "Zw".
// In insert mode it leaves "xy" as it was. The answer loses its trailing blanks, which is why
// LimitTab returns only the 250 x's. The control-letter string is split before "b" because b would
// otherwise be read as another hex digit of \x1a.
INSTANTIATE_TEST_SUITE_P(
    Console, LineEditorKeys,
    ::testing::Values(
        EditCase{"Typing", Keys({"abc"}), "abc"},
        EditCase{"OverwriteIsTheStartMode", Keys({"abc", kKeyLeft, kKeyLeft, "X"}), "aXc"},
        EditCase{"InsertMode", Keys({"abc", kKeyLeft, kKeyLeft, kKeyInsert, "X"}), "aXbc"},
        EditCase{"CtrlRTogglesInsert", Keys({"abc", kKeyHome, kKeyCtrlR, "X"}), "Xabc"},
        EditCase{"InsTwiceIsOverwrite", Keys({"abc", kKeyHome, kKeyInsert, kKeyInsert, "X"}),
                 "Xbc"},
        EditCase{"LeftEndsInsert", Keys({"abc", kKeyInsert, kKeyLeft, "X"}), "abX"},
        EditCase{"HomeEndsInsert", Keys({"abc", kKeyInsert, kKeyHome, "X"}), "Xbc"},
        EditCase{"BackspaceKeepsInsert", Keys({"abc", kKeyLeft, kKeyInsert, kKeyBackspace, "X"}),
                 "aXc"},
        EditCase{"DelKeepsInsert", Keys({"abc", kKeyHome, kKeyInsert, kKeyDelete, "X"}), "Xbc"},
        EditCase{"TabKeepsInsert", Keys({"xy", kKeyHome, kKeyInsert, kKeyTab, "Z"}), "Zxy"},
        EditCase{"TabInOverwrite", Keys({"xyzxyzxyzw", kKeyHome, kKeyTab, "Z"}), "Zw"},
        EditCase{"Backspace8", Keys({"abc", kKeyBackspace}), "ab"},
        EditCase{"Backspace127", Keys({"abc", kKeyRubout}), "ab"},
        EditCase{"BackspaceAtStart", Keys({"abc", kKeyHome, kKeyBackspace}), "abc"},
        EditCase{"Del", Keys({"abc", kKeyHome, kKeyDelete}), "bc"},
        EditCase{"DelAtEnd", Keys({"abc", kKeyDelete}), "abc"},
        EditCase{"RightMoves", Keys({"abc", kKeyHome, kKeyRight, "X"}), "aXc"},
        EditCase{"RightAtEndAddsBlank", Keys({"ab", kKeyRight, "c"}), "ab c"},
        EditCase{"CtrlBackslashIsRight", Keys({"ab", kKeyCtrlBackslash, "c"}), "ab c"},
        EditCase{"CtrlBracketIsLeft", Keys({"abc", kKeyCtrlRightBracket, "X"}), "abX"},
        EditCase{"LeftAtStart", Keys({"ab", kKeyHome, kKeyLeft, "X"}), "Xb"},
        EditCase{"CtrlLeftWord", Keys({"one two three", kKeyCtrlLeft, "X"}), "one two Xhree"},
        EditCase{"CtrlLeftTwice", Keys({"one two three", kKeyCtrlLeft, kKeyCtrlLeft, "X"}),
                 "one Xwo three"},
        EditCase{"CtrlBWord", Keys({"one two", kKeyCtrlB, kKeyCtrlB, "X"}), "Xne two"},
        EditCase{"CtrlRightWord", Keys({"one two", kKeyHome, kKeyCtrlRight, "X"}), "one Xwo"},
        EditCase{"CtrlFWord", Keys({"one  two", kKeyHome, kKeyCtrlF, "X"}), "one  Xwo"},
        EditCase{"CtrlRightAtLastWord", Keys({"one two", kKeyHome, kKeyCtrlF, kKeyCtrlF, "!"}),
                 "one two!"},
        EditCase{"HomeEnd", Keys({"abc", kKeyHome, kKeyEnd, "d"}), "abcd"},
        EditCase{"CtrlKHome", Keys({"abc", kKeyCtrlK, "X"}), "Xbc"},
        EditCase{"CtrlNEnd", Keys({"abc", kKeyCtrlK, kKeyCtrlN, "d"}), "abcd"},
        EditCase{"CtrlEndDeletesToEnd", Keys({"abcdef", kKeyLeft, kKeyLeft, kKeyLeft, kKeyCtrlEnd}),
                 "abc"},
        EditCase{"CtrlEDeletesToEnd", Keys({"abcdef", kKeyHome, kKeyRight, kKeyCtrlE}), "a"},
        EditCase{"CtrlEndEndsInsert",
                 Keys({"abcd", kKeyLeft, kKeyLeft, kKeyInsert, kKeyCtrlEnd, kKeyHome, "X"}), "Xb"},
        EditCase{"EscErases", Keys({"abc", kKeyEscape, "x"}), "x"},
        EditCase{"CtrlUErases", Keys({"abc", kKeyLeft, kKeyCtrlU, "x"}), "x"},
        EditCase{"TabToMultipleOf8", Keys({"ab", kKeyTab, "c"}), "ab      c"},
        EditCase{"TabAtMultipleOf8", Keys({"abcdefgh", kKeyTab, "c"}), "abcdefgh        c"},
        EditCase{"CtrlJNothing", Keys({"a", kKeyCtrlJ, "b"}), "ab"},
        EditCase{"CtrlTNothing",
                 Keys({"a", kKeyCtrlT, kKeyCtrlAt, kKeyCtrlCaret, kKeyCtrlUnderscore, "b"}), "ab"},
        EditCase{"ModifierAndOtherNothing", Keys({"a", kKeyModifier, kKeyOther, "b"}), "ab"},
        EditCase{"BeepKeys", Keys({"a", kKeyUp, kKeyDown, kKeyCtrlHome, kKeyCtrlG, kKeyCtrlL, "b"}),
                 "ab", 5},
        EditCase{"CtrlLettersTypeTheirCodes",
                 Keys({"a", kKeyCtrlA, kKeyCtrlD, kKeyCtrlO, kKeyCtrlP, kKeyCtrlQ, kKeyCtrlS,
                       kKeyCtrlV, kKeyCtrlW, kKeyCtrlX, kKeyCtrlY, kKeyCtrlZ, "b"}),
                 "a\x01\x04\x0f\x10\x11\x13\x16\x17\x18\x19\x1a"
                 "b"},
        EditCase{"CodePageBytes", Keys({0x84, 0xe1, 0xff}), "\x84\xe1\xff"},
        EditCase{"LimitOf255", Keys({k255.c_str(), "y"}), k255, 1},
        EditCase{"LimitInsert", Keys({k255.c_str(), kKeyHome, kKeyInsert, "y"}), k255, 1},
        EditCase{"LimitOverwriteStillReplaces", Keys({k255.c_str(), kKeyHome, "y"}),
                 "y" + k255.substr(1), 0},
        EditCase{"LimitRightAtEnd", Keys({k255.c_str(), kKeyRight}), k255, 1},
        EditCase{"LimitTab", Keys({Repeat('x', 250).c_str(), kKeyTab}), Repeat('x', 250), 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Console, TabAtLimitTypesBlanksUpToIt) {
  TestConsole tc;
  for (int key : Keys({Repeat('x', 250).c_str(), kKeyTab, "z"})) tc.Key(key);
  tc.Key(kKeyLeft);
  tc.Key('q');
  tc.Key(kKeyEnter);
  PromptLine(tc.state, "");
  // 5 blanks fit (250..254), the sixth beeps; "z" beeps too; q overwrites the last blank.
  EXPECT_EQ(tc.bells, 2);
  // With an empty prompt, 240 of the x's fill rows 1 to 3. Row 4 holds the other 10 and the 5
  // blanks, and Left steps back onto the last blank, column 15, where q lands.
  EXPECT_EQ(tc.Row(4).substr(0, 15), Repeat('x', 10) + "    q");
}

// The screen, captured every time the prompt waits for the next key.
struct Snapshots {
  // The callback keeps a pointer to this object, so the object must stay in place and alive for as
  // long as the console presents.
  explicit Snapshots(TestConsole& tc) {
    tc.host.present = [this](const Screen& screen) { shots.push_back(screen); };
  }
  std::vector<Screen> shots;
};

std::string ScreenRow(const Screen& screen, int row) {
  std::string text;
  for (int column = 1; column <= kScreenColumns; ++column)
    text += char(screen.At(row, column).character);
  // For a blank row find_last_not_of returns npos, and npos + 1 wraps to 0, which gives an empty
  // string.
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

TEST(Console, EditedLineIsShownAndTheCursorFollows) {
  TestConsole tc;
  Snapshots snapshots(tc);
  for (int key : Keys({"abc", kKeyLeft, kKeyLeft, kKeyBackspace, kKeyEnter})) tc.Key(key);
  PromptLine(tc.state, "> ");
  const auto& shots = snapshots.shots;
  // An ASSERT, because the checks below index up to shots[6] and must not run on a shorter vector.
  ASSERT_EQ(shots.size(), 7u);  // before each of the 7 keys
  EXPECT_EQ(ScreenRow(shots[0], 1), ">");
  // shots[n] is the screen before key n is handled. The prompt takes columns 1 and 2, so typing
  // starts at 3; the cursor is at 6 after abc, at 4 after two Lefts and at 3 after Backspace.
  EXPECT_EQ(shots[0].cursorColumn, 3);
  EXPECT_EQ(ScreenRow(shots[3], 1), "> abc");
  EXPECT_EQ(shots[3].cursorColumn, 6);
  EXPECT_EQ(shots[5].cursorColumn, 4);
  EXPECT_EQ(ScreenRow(shots[6], 1), "> bc");  // Backspace deleted the a; the old c is blanked
  EXPECT_EQ(shots[6].cursorColumn, 3);
  EXPECT_EQ(tc.Row(1), "> bc");
}

TEST(Console, EnterPutsTheCursorAfterTheTypedText) {
  TestConsole tc;
  // Home leaves the cursor on the a. Enter must still finish behind the c, or "next" would
  // overwrite the typed line.
  for (int key : Keys({"abc", kKeyHome, kKeyEnter})) tc.Key(key);
  PromptLine(tc.state, "> ");
  PrintText(tc.state, "next");
  EXPECT_EQ(tc.Row(1), "> abc");
  EXPECT_EQ(tc.Row(2), "next");
}

TEST(Console, TypedLineFillingTheRowLeavesNoEmptyRow) {
  TestConsole tc;
  // The prompt's 2 columns and 78 characters fill all 80, so the cursor has already wrapped to row
  // 2. Enter must not move down again, which would leave it on row 3.
  tc.TypeLine(Repeat('t', 78));
  PromptLine(tc.state, "> ");
  EXPECT_EQ(tc.state.console.screen.cursorRow, 2);
  EXPECT_EQ(tc.state.console.screen.cursorColumn, 1);
}

TEST(Console, LongTypedLineWrapsAndScrollsTheWindow) {
  TestConsole tc;
  DrawStatusLine(tc.state, "Hall");
  std::string status = tc.Row(1);
  MoveCursor(tc.state, 25, 1);
  // Split so that "> " and the a's fill one row exactly and the b's form the next.
  std::string typed = Repeat('a', 78) + Repeat('b', 22);
  tc.TypeLine(typed);
  EXPECT_EQ(PromptLine(tc.state, "> "), typed);
  EXPECT_EQ(tc.Row(1), status);
  // The prompt started on row 25. The wrap scrolls the window once and Enter once more, which puts
  // the two rows at 23 and 24 while the status line on row 1 stays put.
  EXPECT_EQ(tc.Row(23), "> " + Repeat('a', 78));
  EXPECT_EQ(tc.Row(24), Repeat('b', 22));
  EXPECT_EQ(tc.Row(25), "");
  EXPECT_EQ(tc.state.console.screen.cursorRow, 25);
  // The transcript keeps the typed line whole, without a break where the screen wrapped.
  EXPECT_EQ(tc.transcript, "[" + tc.Row(1).substr(1) + "]\n> " + typed + "\n");
}

TEST(Console, EditingAcrossTheWrap) {
  TestConsole tc;
  // The 85 a's leave 78 on row 1 and 7 on row 2. They form a single word, so Ctrl-Right from the
  // start goes to the end, and three Backspaces then leave 4 on row 2.
  std::string typed = Repeat('a', 85);
  for (int key :
       Keys({typed.c_str(), kKeyHome, kKeyCtrlRight, kKeyBackspace, kKeyBackspace, kKeyBackspace}))
    tc.Key(key);
  tc.Key(kKeyEnter);
  EXPECT_EQ(PromptLine(tc.state, "> "), Repeat('a', 82));
  EXPECT_EQ(tc.Row(1), "> " + Repeat('a', 78));
  EXPECT_EQ(tc.Row(2), "aaaa");
  EXPECT_EQ(tc.state.console.screen.cursorRow, 3);
}

// After the line has scrolled the window, edits redraw from the changed character on: what
// went before stays where the scroll moved it, and what was deleted is blanked. (A line that
// ends on the bottom row scrolls once more at Enter.)
TEST(Console, EditingALineThatScrolledTheWindow) {
  // With the prompt this takes 92 columns, so typing it from row 25 scrolls once and the line then
  // starts on row 24.
  const std::string typed = Repeat('a', 78) + Repeat('b', 12);
  struct Case {
    std::vector<int> keys;
    std::string answer;
    std::vector<std::string> rows23to25;
  };
  // The first case ends as a line of 91 characters that still needs two rows, so Enter scrolls it
  // up to 23 and 24. The other two shrink to one row on 24: Enter only moves to row 25, and the
  // old text below the prompt must have been blanked.
  const Case cases[] = {
      {Keys(
           {typed.c_str(), kKeyBackspace, kKeyBackspace, kKeyHome, kKeyInsert, "XY", kKeyEnd, "z"}),
       "XY" + Repeat('a', 78) + Repeat('b', 10) + "z",
       {"> XY" + Repeat('a', 76), "aa" + Repeat('b', 10) + "z", ""}},
      {Keys({typed.c_str(), kKeyEscape, "ok"}), "ok", {"", "> ok", ""}},
      {Keys({typed.c_str(), kKeyHome, kKeyRight, kKeyCtrlEnd}), "a", {"", "> a", ""}},
  };
  for (const Case& c : cases) {
    TestConsole tc;
    DrawStatusLine(tc.state, "Hall");
    // Starting on the bottom row is what forces the scroll as soon as the typed line wraps.
    MoveCursor(tc.state, 25, 1);
    for (int key : c.keys) tc.Key(key);
    tc.Key(kKeyEnter);
    EXPECT_EQ(PromptLine(tc.state, "> "), c.answer);
    EXPECT_EQ(std::vector<std::string>({tc.Row(23), tc.Row(24), tc.Row(25)}), c.rows23to25);
  }
}

TEST(Console, LongLineInAOneRowWindow) {
  TestConsole tc;
  PrintLine(tc.state, "above");
  // The window is row 25 alone, so each wrap pushes the start of the line out of sight.
  SetWindow(tc.state, 25, 25);
  std::string typed = Repeat('a', 199);
  // The line is 200 characters long, and Home goes back to a first character that has scrolled
  // away. X must replace the b in the line even though its place is no longer on the screen.
  for (int key : Keys({("b" + typed).c_str(), kKeyHome, "X", kKeyEnter})) tc.Key(key);
  EXPECT_EQ(PromptLine(tc.state, "> "), "X" + typed);
  EXPECT_EQ(tc.Row(1), "above");
  // Rows pushed out of the window are dropped, not moved into the row above it.
  EXPECT_EQ(tc.Row(24), "");
  EXPECT_EQ(tc.state.console.screen.cursorRow, 25);
}

TEST(Console, CtrlCAtPromptBreaks) {
  TestConsole tc;
  // Home puts the cursor on the a before the break, yet *Break* has to appear after the c. The z
  // behind Ctrl-C is thrown away with the rest of the buffer.
  tc.state.console.keyBuffer = {'a', 'b', 'c', kKeyHome, kKeyCtrlC, 'z'};
  tc.Key('q');
  // The break leaves the prompt as an exception, so no line is returned; the transcript below ends
  // without a newline.
  EXPECT_THROW(PromptLine(tc.state, "> "), ProgramEndRequest);
  EXPECT_TRUE(tc.state.console.keyBuffer.empty());
  EXPECT_EQ(tc.Row(1), "> abc*Break*");
  EXPECT_EQ(tc.Row(2), "");
  EXPECT_EQ(tc.transcript, "> abc*Break*");
  EXPECT_EQ(tc.keys.size(), 1u);  // nothing was read from the keyboard
  EXPECT_GE(tc.presents, 1);
}

TEST(Console, PromptTakesTheBufferFirst) {
  TestConsole tc;
  // Buffered keys come before those from the keyboard, and the prompt goes on to the keyboard once
  // the buffer runs out, giving one line from both.
  tc.state.console.keyBuffer = {'a', 'b'};
  tc.Key('c');
  tc.Key(kKeyEnter);
  EXPECT_EQ(PromptLine(tc.state, "> "), "abc");
}

}  // namespace
}  // namespace lorvex
