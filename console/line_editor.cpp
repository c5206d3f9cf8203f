// The line editor: each key's effect on the typed line, and the line drawn in the window.
#include "console/line_editor.h"

#include <algorithm>

#include "console/console.h"
#include "console/host_calls.h"
#include "console/window.h"
#include "host/screen.h"
#include "state/game_state.h"

namespace lorvex {

namespace {

int FloorDiv(int a, int b) {
  return a >= 0 ? a / b : -((-a + b - 1) / b);
}

}  // namespace

LineEditor::LineEditor(GameState& state)
    : state_(state),
      console_(state.console),
      startRow_(state.console.screen.cursorRow),
      startColumn_(state.console.screen.cursorColumn) {}

EditStep LineEditor::Apply(int key) {
  switch (key) {
    case kKeyEnter:
      insert_ = false;
      return EditStep::Entered;
    case kKeyCtrlC:
      // "*Break*" follows directly after the typed text.
      Finish();
      return EditStep::Break;
    case kKeyBackspace:
    case kKeyRubout:
      if (position_ > 0) {
        line_.erase(--position_, 1);
        ChangedFrom(position_);
      }
      break;
    case kKeyDelete:
      if (position_ < line_.size()) {
        line_.erase(position_, 1);
        ChangedFrom(position_);
      }
      break;
    case kKeyLeft:
    case kKeyCtrlRightBracket:
      insert_ = false;
      if (position_ > 0) --position_;
      break;
    case kKeyRight:
    case kKeyCtrlBackslash:
      insert_ = false;
      if (position_ < line_.size()) {
        ++position_;
      } else {
        Type(' ');
      }
      break;
    case kKeyCtrlLeft:
    case kKeyCtrlB:
      insert_ = false;
      PreviousWord();
      break;
    case kKeyCtrlRight:
    case kKeyCtrlF:
      insert_ = false;
      NextWord();
      break;
    case kKeyHome:
    case kKeyCtrlK:
      insert_ = false;
      position_ = 0;
      break;
    case kKeyEnd:
    case kKeyCtrlN:
      insert_ = false;
      position_ = line_.size();
      break;
    case kKeyCtrlEnd:
    case kKeyCtrlE:
      insert_ = false;
      line_.erase(position_);
      ChangedFrom(position_);
      break;
    case kKeyEscape:
    case kKeyCtrlU:
      insert_ = false;
      line_.clear();
      position_ = 0;
      ChangedFrom(0);
      break;
    case kKeyInsert:
    case kKeyCtrlR:
      insert_ = !insert_;
      break;
    case kKeyTab:
      do {
        if (!Type(' ')) break;
      } while (position_ % 8 != 0);
      break;
    case kKeyUp:
    case kKeyDown:
    case kKeyCtrlHome:
    case kKeyCtrlG:
    case kKeyCtrlL:
      Bell(state_);
      break;
    case kKeyCtrlA:
    case kKeyCtrlD:
    case kKeyCtrlO:
    case kKeyCtrlP:
    case kKeyCtrlQ:
    case kKeyCtrlS:
    case kKeyCtrlV:
    case kKeyCtrlW:
    case kKeyCtrlX:
    case kKeyCtrlY:
    case kKeyCtrlZ:
      // Typed into the line as they are; they show as their code-page glyphs.
      Type(char(key));
      break;
    default:
      if (key >= kKeySpace && key <= kKeyLastByte) Type(char(key));
      // The other control codes (Ctrl-J, Ctrl-T, Ctrl-^, Ctrl-_), kKeyModifier and kKeyOther do
      // nothing.
      break;
  }
  Render();
  ShowEditedLine(state_, line_, position_, insert_);
  return EditStep::Editing;
}

void LineEditor::Finish() {
  Render();
  PlaceCursorAtEnd();
  Emit(state_, TranscriptEvent::Echo, line_);
}

// Puts a character at the editing position; false (with a beep) when the line is full.
bool LineEditor::Type(char character) {
  if (!insert_ && position_ < line_.size()) {
    ChangedFrom(position_);
    line_[position_++] = character;
    return true;
  }
  if (line_.size() >= kLineLimit) {
    Bell(state_);
    return false;
  }
  ChangedFrom(position_);
  if (position_ == line_.size()) {
    line_ += character;
  } else {
    line_.insert(line_.begin() + long(position_), character);
  }
  ++position_;
  return true;
}

void LineEditor::ChangedFrom(size_t index) {
  redrawFrom_ = std::min(redrawFrom_, index);
}

void LineEditor::PreviousWord() {
  while (position_ > 0 && line_[position_ - 1] == ' ') --position_;
  while (position_ > 0 && line_[position_ - 1] != ' ') --position_;
}

void LineEditor::NextWord() {
  while (position_ < line_.size() && line_[position_] != ' ') ++position_;
  while (position_ < line_.size() && line_[position_] == ' ') ++position_;
}

// The screen row and column of the line's character at this index.
std::pair<int, int> LineEditor::CellOf(size_t index) const {
  int linear = (startRow_ - 1) * kScreenColumns + (startColumn_ - 1) + int(index);
  int row = FloorDiv(linear, kScreenColumns);
  return {row + 1, linear - row * kScreenColumns + 1};
}

// Draws the line from its first changed character on: the cells before it show what they showed,
// and scrolling moves them with the start of the line.
void LineEditor::Render() {
  Screen& screen = console_.screen;
  for (size_t index = redrawFrom_; index < line_.size(); ++index) {
    auto [row, column] = CellOf(index);
    if (row > console_.windowBottom) {
      ScrollWindow(console_);
      --startRow_;
      --row;
    }
    if (row >= console_.windowTop)
      screen.At(row, column) =
          Cell{uint8_t(line_[index]), console_.foreground, console_.background};
  }
  // Cells that showed characters since deleted become blank again.
  for (size_t index = line_.size(); index < shown_; ++index) {
    auto [row, column] = CellOf(index);
    if (row >= console_.windowTop && row <= console_.windowBottom)
      screen.At(row, column) = BlankCell(console_);
  }
  shown_ = line_.size();
  redrawFrom_ = line_.size();
  if (position_ < line_.size()) {
    auto [row, column] = CellOf(position_);
    // In a window of a few rows the start of a long line may have scrolled out of it.
    bool above = row < console_.windowTop;
    screen.cursorRow = above ? console_.windowTop : row;
    screen.cursorColumn = above ? 1 : column;
  } else {
    PlaceCursorAtEnd();
  }
}

// Right after the last character, which is column 81 when it filled its row.
void LineEditor::PlaceCursorAtEnd() {
  Screen& screen = console_.screen;
  if (line_.empty()) {
    screen.cursorRow = startRow_;
    screen.cursorColumn = startColumn_;
    return;
  }
  auto [row, column] = CellOf(line_.size() - 1);
  screen.cursorRow = row;
  screen.cursorColumn = column + 1;
}

}  // namespace lorvex
