// The text console: the screen model with its window, printing with wrap and scroll, the status
// line, the keyboard prompt with its line editor, key waits, and numbers as text.
#include "console/console.h"

#include <optional>
#include <string>
#include <utility>

#include "console/field_reader.h"
#include "flow/control.h"
#include "flow/failure_trap.h"
#include "flow/game_state.h"
#include "host/host.h"

namespace lorvex {

namespace {

constexpr int kLineLimit = 255;
constexpr int kCtrlC = 3;
constexpr int kEnter = 13;

// ---- Host calls -------------------------------------------------------------------------------

void Bell(GameState& state) {
  if (state.host && state.host->bell) state.host->bell();
}

void Present(GameState& state) {
  if (state.host && state.host->present) state.host->present(state.console.screen);
}

void Emit(GameState& state, TranscriptEvent event, std::string_view text) {
  if (state.console.quiet || !state.host || !state.host->transcript) return;
  if ((event == TranscriptEvent::Text || event == TranscriptEvent::Echo) && text.empty()) return;
  state.host->transcript(event, text);
}

// Printing that the transcript must not see (the status line) runs inside one of these.
class QuietScope {
 public:
  explicit QuietScope(Console& console) : console_(console), was_(console.quiet) {
    console_.quiet = true;
  }
  ~QuietScope() { console_.quiet = was_; }
  QuietScope(const QuietScope&) = delete;
  QuietScope& operator=(const QuietScope&) = delete;

 private:
  Console& console_;
  bool was_;
};

// ---- The screen model -------------------------------------------------------------------------

Cell BlankCell(const Console& console) {
  return Cell{' ', console.foreground, console.background};
}

void BlankRow(Console& console, int row) {
  for (int column = 1; column <= kScreenColumns; ++column)
    console.screen.At(row, column) = BlankCell(console);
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

// ---- Printing ---------------------------------------------------------------------------------

// Shows bytes on the screen with the control codes acting, and hands each run of shown
// characters to the transcript as one Text, ended by each hard line end.
class Printer {
 public:
  explicit Printer(GameState& state) : state_(state), console_(state.console) {}
  Printer(const Printer&) = delete;
  Printer& operator=(const Printer&) = delete;

  void Bytes(std::string_view text) {
    for (unsigned char byte : text) Byte(byte);
  }

  void HardLineEnd() {
    Flush();
    AdvanceLine(console_);
    Emit(state_, TranscriptEvent::LineEnd, {});
  }

  void Flush() {
    Emit(state_, TranscriptEvent::Text, run_);
    run_.clear();
  }

 private:
  void Show(uint8_t character) {
    PutCell(console_, character);
    run_ += char(character);
  }

  void Byte(uint8_t byte) {
    Screen& screen = console_.screen;
    switch (byte) {
      case 7:
        Bell(state_);
        break;
      case 9:
        do Show(' ');
        while ((screen.cursorColumn - 1) % 8 != 0);
        break;
      case 10:
      case 13:
        HardLineEnd();
        break;
      case 11:
        screen.cursorRow = console_.windowTop;
        screen.cursorColumn = 1;
        break;
      case 12:
        FillWindow(console_);
        break;
      case 28:
        if (screen.cursorColumn < kScreenColumns) ++screen.cursorColumn;
        break;
      case 29:
        if (screen.cursorColumn > 1) --screen.cursorColumn;
        break;
      case 30:
        if (screen.cursorRow > console_.windowTop) --screen.cursorRow;
        break;
      case 31:
        if (screen.cursorRow < console_.windowBottom) ++screen.cursorRow;
        break;
      default:
        Show(byte);
    }
  }

  GameState& state_;
  Console& console_;
  std::string run_;
};

// Step 1 of printing: a text that does not fit on the rest of the row starts on the next one.
void StartOnFreshRowIfNeeded(Console& console, std::string_view text) {
  int column = console.screen.cursorColumn;
  if (column != 1 && text.size() > size_t(81 - column)) AdvanceLine(console);
}

// ---- Keyboard ---------------------------------------------------------------------------------

[[noreturn]] void EndOfInput() {
  throw ProgramEndRequest{};
}

int BlockingKey(GameState& state) {
  for (;;) {
    Present(state);
    int key = state.host->readKey(true);
    if (key == kKeyEndOfInput) EndOfInput();
    if (key != kKeyNone) return key;
  }
}

// The prompt's keys: those typed ahead into the buffer first, oldest first, then new ones.
int NextPromptKey(GameState& state) {
  auto& buffer = state.console.keyBuffer;
  if (!buffer.empty()) {
    int key = buffer.front();
    buffer.pop_front();
    return key;
  }
  return BlockingKey(state);
}

std::string ReadInputLine(GameState& state) {
  Present(state);
  std::optional<std::string> line = state.host->readLine();
  if (!line) EndOfInput();
  return std::move(*line);
}

[[noreturn]] void BreakProgram(GameState& state) {
  state.console.keyBuffer.clear();
  Printer printer(state);
  printer.Bytes("*Break*");
  printer.Flush();
  Present(state);
  throw ProgramEndRequest{.atOnce = true};
}

// ---- Line editor ------------------------------------------------------------------------------

int FloorDiv(int a, int b) {
  return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// One typed line, shown in the screen model from where the prompt left the cursor. The line may
// wrap over rows and scroll the window; the screen cursor follows the editing position.
class LineEditor {
 public:
  explicit LineEditor(GameState& state)
      : state_(state),
        console_(state.console),
        startRow_(state.console.screen.cursorRow),
        startColumn_(state.console.screen.cursorColumn) {}

  // Applies one key; true when Enter ended the line.
  bool Apply(int key) {
    switch (key) {
      case kEnter:
        insert_ = false;
        return true;
      case kCtrlC:
        Break();
        break;
      case 8:
      case 127:
        if (position_ > 0) line_.erase(--position_, 1);
        break;
      case kKeyDelete:
        if (position_ < line_.size()) line_.erase(position_, 1);
        break;
      case kKeyLeft:
      case 29:
        insert_ = false;
        if (position_ > 0) --position_;
        break;
      case kKeyRight:
      case 28:
        insert_ = false;
        if (position_ < line_.size()) {
          ++position_;
        } else {
          Type(' ');
        }
        break;
      case kKeyCtrlLeft:
      case 2:
        insert_ = false;
        PreviousWord();
        break;
      case kKeyCtrlRight:
      case 6:
        insert_ = false;
        NextWord();
        break;
      case kKeyHome:
      case 11:
        insert_ = false;
        position_ = 0;
        break;
      case kKeyEnd:
      case 14:
        insert_ = false;
        position_ = line_.size();
        break;
      case kKeyCtrlEnd:
      case 5:
        insert_ = false;
        line_.erase(position_);
        break;
      case 27:
      case 21:
        insert_ = false;
        line_.clear();
        position_ = 0;
        break;
      case kKeyInsert:
      case 18:
        insert_ = !insert_;
        break;
      case 9:
        do {
          if (!Type(' ')) break;
        } while (position_ % 8 != 0);
        break;
      case kKeyUp:
      case kKeyDown:
      case kKeyCtrlHome:
      case 7:
      case 12:
        Bell(state_);
        break;
      case 1:
      case 4:
      case 15:
      case 16:
      case 17:
      case 19:
      case 22:
      case 23:
      case 24:
      case 25:
      case 26:
        Type(char(key));
        break;
      default:
        if (key >= 32 && key <= 255) Type(char(key));
        // Other control codes, Ctrl-J, Ctrl-T, kKeyModifier and kKeyOther do nothing.
        break;
    }
    Render();
    return false;
  }

  const std::string& line() const { return line_; }

  // Enter: the cursor goes to the end of the typed text; the transcript gets the line.
  void Finish() {
    Render();
    PlaceCursorAtEnd();
    Emit(state_, TranscriptEvent::Echo, line_);
  }

 private:
  // Ctrl-C: "*Break*" directly after the typed text, and the program ends.
  [[noreturn]] void Break() {
    Finish();
    BreakProgram(state_);
  }

  // Puts a character at the editing position; false (with a beep) when the line is full.
  bool Type(char character) {
    if (!insert_ && position_ < line_.size()) {
      line_[position_++] = character;
      return true;
    }
    if (line_.size() >= size_t(kLineLimit)) {
      Bell(state_);
      return false;
    }
    line_.insert(line_.begin() + long(position_), character);
    ++position_;
    return true;
  }

  void PreviousWord() {
    while (position_ > 0 && line_[position_ - 1] == ' ') --position_;
    while (position_ > 0 && line_[position_ - 1] != ' ') --position_;
  }

  void NextWord() {
    while (position_ < line_.size() && line_[position_] != ' ') ++position_;
    while (position_ < line_.size() && line_[position_] == ' ') ++position_;
  }

  // The screen row and column of the line's character at this index.
  std::pair<int, int> CellOf(size_t index) const {
    int linear = (startRow_ - 1) * kScreenColumns + (startColumn_ - 1) + int(index);
    int row = FloorDiv(linear, kScreenColumns);
    return {row + 1, linear - row * kScreenColumns + 1};
  }

  void Render() {
    Screen& screen = console_.screen;
    for (size_t index = 0; index < line_.size(); ++index) {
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
  void PlaceCursorAtEnd() {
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

  GameState& state_;
  Console& console_;
  std::string line_;
  size_t position_ = 0;
  bool insert_ = false;
  int startRow_;
  int startColumn_;
  size_t shown_ = 0;
};

// Reads one line with the editor, up to and including the line end after Enter.
std::string EditLine(GameState& state) {
  LineEditor editor(state);
  bool ended = false;
  if (state.host->lineMode) {
    // The plain stream's line goes through the same editor, key by key, and then Enter.
    for (unsigned char byte : ReadInputLine(state)) {
      if ((ended = editor.Apply(byte))) break;
    }
    if (!ended) editor.Apply(kEnter);
  } else {
    while (!editor.Apply(NextPromptKey(state))) {
    }
  }
  editor.Finish();
  Printer(state).HardLineEnd();
  return editor.line();
}

}  // namespace

// ---- Interface --------------------------------------------------------------------------------

void EndIfStopped(const GameState& state) {
  const volatile std::sig_atomic_t* stop = state.host->stopRequested;
  if (stop != nullptr && *stop != 0) EndOfInput();
}

void PrintText(GameState& state, std::string_view text) {
  EndIfStopped(state);
  StartOnFreshRowIfNeeded(state.console, text);
  Printer printer(state);
  printer.Bytes(text);
  printer.Flush();
}

void PrintLine(GameState& state, std::string_view text) {
  EndIfStopped(state);
  StartOnFreshRowIfNeeded(state.console, text);
  Printer printer(state);
  printer.Bytes(text);
  printer.HardLineEnd();
}

std::string PromptLine(GameState& state, std::string_view prompt) {
  for (;;) {
    {
      // The prompt continues on the current row: printing's step 1 does not apply to it.
      Printer printer(state);
      printer.Bytes(prompt);
      printer.Flush();
    }
    std::string line = EditLine(state);
    TrimmedField trimmed = TrimField(line);
    if (trimmed.following == -1) return trimmed.value;
    Printer(state).HardLineEnd();
    PrintLine(state, "Redo from start");
  }
}

void WaitForKey(GameState& state) {
  if (state.host->lineMode) {
    ReadInputLine(state);
    return;
  }
  auto& buffer = state.console.keyBuffer;
  // Keys typed before the wait go to the buffer; they do not end it.
  for (;;) {
    int key = state.host->readKey(false);
    if (key == kKeyNone || key == kKeyEndOfInput) break;
    if (key != kKeyModifier) buffer.push_back(key);
  }
  int key = BlockingKey(state);
  if (key == kCtrlC) BreakProgram(state);
  if (key != kKeyModifier) buffer.push_back(key);
  if (!buffer.empty()) buffer.pop_front();
}

void ClearWindow(GameState& state) {
  FillWindow(state.console);
}

void SetWindow(GameState& state, int top, int bottom) {
  if (top < 1 || top > bottom || bottom > kScreenRows) {
    RaiseFailure(state, kIllegalFunctionCall);
    return;
  }
  Console& console = state.console;
  console.windowTop = top;
  console.windowBottom = bottom;
  console.screen.cursorRow = top;
  console.screen.cursorColumn = 1;
}

void SetColours(GameState& state, int foreground, int background) {
  state.console.foreground = uint8_t(foreground);
  state.console.background = uint8_t(background);
}

void MoveCursor(GameState& state, int row, int column) {
  Console& console = state.console;
  bool rowOk = (row >= console.windowTop && row <= console.windowBottom) || row == kScreenRows;
  if (!rowOk || column < 1 || column > kScreenColumns) {
    RaiseFailure(state, kIllegalFunctionCall);
    return;
  }
  console.screen.cursorRow = row;
  console.screen.cursorColumn = column;
}

int CursorRow(const GameState& state) {
  const Console& console = state.console;
  int row = console.screen.cursorRow;
  if (console.screen.cursorColumn <= kScreenColumns) return row;
  return row >= console.windowBottom ? console.windowBottom : row + 1;
}

void DrawStatusLine(GameState& state, std::string_view title) {
  {
    QuietScope quiet(state.console);
    SetWindow(state, 1, kScreenRows);
    SetColours(state, kBlack, kLightGrey);
    PrintLine(state, std::string(kScreenColumns, ' '));
    MoveCursor(state, 1, 1);
    std::string titleLine = " ";
    titleLine += title;
    PrintLine(state, titleLine);
    std::string score = NumberToText(state.score);
    std::string maximum = NumberToText(state.maximumPoints);
    MoveCursor(state, 1, 78 - int(score.size()) - int(maximum.size()));
    PrintLine(state, "|" + score + "/" + maximum.substr(maximum.find_first_not_of(' ')) + " ");
    SetWindow(state, 2, kScreenRows);
    SetColours(state, kLightGrey, kBlack);
  }
  std::string row;
  for (int column = 1; column <= kScreenColumns; ++column)
    row += char(state.console.screen.At(1, column).character);
  size_t first = row.find_first_not_of(' ');
  row = first == std::string::npos ? std::string()
                                   : row.substr(first, row.find_last_not_of(' ') - first + 1);
  Emit(state, TranscriptEvent::StatusLine, row);
}

std::string NumberToText(int16_t number) {
  int value = number;
  if (value < 0) return "-" + std::to_string(-value);
  return " " + std::to_string(value);
}

std::string UpperCase(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return out;
}

}  // namespace lorvex
