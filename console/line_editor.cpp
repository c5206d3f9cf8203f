// The line editor: each key's effect on the typed line, and the line drawn in the window.
#include "console/line_editor.h"

#include <algorithm>
#include <optional>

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

// ---- Escape sequences in a line -----------------------------------------------------------

constexpr char kEscapeByte = '\x1b';
constexpr char kControlSequenceIntroducer = '[';  // ESC [: CSI
constexpr char kSingleShiftThree = 'O';           // ESC O: SS3
// A sequence's modifier parameter is 1 plus the bits of Shift (1), Alt (2) and Ctrl (4).
constexpr int kNoModifier = 1;
constexpr int kCtrlModifier = 5;
// Parameters past this value are no key's; the cap keeps a long run of digits from overflowing.
constexpr int kLargestParameter = 1000;

// A key's plain form and its Ctrl form (kKeyOther where the Ctrl form does nothing here).
struct KeyForms {
  int plain;
  int ctrl;
};

// The keys a sequence names by its final letter: CSI A or SS3 A for Up, and so on.
std::optional<KeyForms> KeyOfLetter(char final) {
  switch (final) {
    case 'A':
      return KeyForms{kKeyUp, kKeyUp};
    case 'B':
      return KeyForms{kKeyDown, kKeyDown};
    case 'C':
      return KeyForms{kKeyRight, kKeyCtrlRight};
    case 'D':
      return KeyForms{kKeyLeft, kKeyCtrlLeft};
    case 'H':
      return KeyForms{kKeyHome, kKeyCtrlHome};
    case 'F':
      return KeyForms{kKeyEnd, kKeyCtrlEnd};
    default:
      return std::nullopt;
  }
}

// The keys a sequence names by its number before "~" (or "^", rxvt's Ctrl form).
KeyForms KeyOfNumber(int number) {
  switch (number) {
    case 1:
    case 7:
      return {kKeyHome, kKeyCtrlHome};
    case 2:
      return {kKeyInsert, kKeyOther};
    case 3:
      return {kKeyDelete, kKeyOther};
    case 4:
    case 8:
      return {kKeyEnd, kKeyCtrlEnd};
    default:  // Page Up, Page Down, the function keys
      return {kKeyOther, kKeyOther};
  }
}

int WithModifier(KeyForms forms, int modifier) {
  if (modifier == kNoModifier) return forms.plain;
  if (modifier == kCtrlModifier) return forms.ctrl;
  return kKeyOther;
}

// The key of a CSI sequence whose parameters start at position (after ESC [); nullopt when no
// whole sequence stands there. A whole sequence with no use here is kKeyOther.
std::optional<int> ControlSequenceKey(std::string_view line, size_t& position) {
  int parameters[2] = {0, 0};
  int count = 0;
  size_t at = position;
  bool inParameter = false;
  for (; at < line.size(); ++at) {
    char byte = line[at];
    if (byte >= '0' && byte <= '9') {
      if (!inParameter) {
        if (count == 2) return std::nullopt;
        inParameter = true;
        ++count;
      }
      int& value = parameters[count - 1];
      value = std::min(value * 10 + (byte - '0'), kLargestParameter);
    } else if (byte == ';') {
      if (!inParameter) {
        if (count == 2) return std::nullopt;
        ++count;  // an empty parameter
      }
      inParameter = false;
    } else {
      break;
    }
  }
  if (at >= line.size()) return std::nullopt;
  char final = line[at];
  if (final < '@' || final > '~') return std::nullopt;
  position = at + 1;
  if (final == '~' || final == '^') {
    KeyForms forms = KeyOfNumber(parameters[0]);
    if (final == '^') return count <= 1 ? forms.ctrl : kKeyOther;
    return WithModifier(forms, count >= 2 ? parameters[1] : kNoModifier);
  }
  std::optional<KeyForms> forms = KeyOfLetter(final);
  if (!forms) return kKeyOther;
  // ESC [ 1 ; 5 D, and the older ESC [ 5 D, are Ctrl-Left.
  int modifier = count >= 2 ? parameters[1] : count == 1 ? parameters[0] : kNoModifier;
  return WithModifier(*forms, modifier == 0 ? kNoModifier : modifier);
}

// The key of an SS3 sequence whose letter stands at position (after ESC O); nullopt for any
// other byte, so that Esc followed by a word that starts with "O" stays Esc and the word.
std::optional<int> SingleShiftKey(std::string_view line, size_t& position) {
  if (position >= line.size()) return std::nullopt;
  char final = line[position];
  std::optional<int> key;
  if (std::optional<KeyForms> forms = KeyOfLetter(final)) {
    key = forms->plain;
  } else if (final >= 'a' && final <= 'd') {  // rxvt's Ctrl-Up, Ctrl-Down, Ctrl-Right, Ctrl-Left
    key = KeyOfLetter(char(final - 'a' + 'A'))->ctrl;
  } else if (final >= 'P' && final <= 'S') {  // F1 to F4
    key = kKeyOther;
  }
  if (key) ++position;
  return key;
}

}  // namespace

int NextKeyOfLine(std::string_view line, size_t& position) {
  unsigned char byte = static_cast<unsigned char>(line[position++]);
  if (byte != kEscapeByte || position + 1 > line.size()) return byte;
  size_t after = position + 1;
  std::optional<int> key;
  if (line[position] == kControlSequenceIntroducer) {
    key = ControlSequenceKey(line, after);
  } else if (line[position] == kSingleShiftThree) {
    key = SingleShiftKey(line, after);
  }
  if (!key) return byte;
  position = after;
  return *key;
}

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
