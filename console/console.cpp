// The text console: printing with wrap and scroll, the status line, the keyboard prompt through
// the line editor, and key waits.
#include "console/console.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "console/host_calls.h"
#include "console/line_editor.h"
#include "console/window.h"
#include "files/field_reader.h"
#include "files/file_channel.h"
#include "files/numbers.h"
#include "host/host.h"
#include "state/control.h"
#include "state/failure_trap.h"
#include "state/game_state.h"

namespace lorvex {

namespace {

// The control codes that act when printed instead of showing a glyph.
constexpr uint8_t kBellCode = 7;
constexpr uint8_t kTabCode = 9;
constexpr uint8_t kLineFeedCode = 10;
constexpr uint8_t kCursorHomeCode = 11;
constexpr uint8_t kClearCode = 12;
constexpr uint8_t kCarriageReturnCode = 13;
constexpr uint8_t kCursorRightCode = 28;
constexpr uint8_t kCursorLeftCode = 29;
constexpr uint8_t kCursorUpCode = 30;
constexpr uint8_t kCursorDownCode = 31;

// The codes above as bits: a byte below 32 acts when its bit is set.
constexpr uint32_t kActingCodes =
    1u << kBellCode | 1u << kTabCode | 1u << kLineFeedCode | 1u << kCursorHomeCode |
    1u << kClearCode | 1u << kCarriageReturnCode | 1u << kCursorRightCode | 1u << kCursorLeftCode |
    1u << kCursorUpCode | 1u << kCursorDownCode;

bool ActsWhenPrinted(uint8_t byte) {
  return byte < 32 && (kActingCodes >> byte & 1u) != 0;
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

// ---- Printing ---------------------------------------------------------------------------------

// Shows bytes on the screen with the control codes acting, and hands each run of shown
// characters to the transcript as one Text, ended by each hard line end.
class Printer {
 public:
  // The run collected lives in the console, so that a Printer has nothing to clean up: see
  // EditKeys. Every public call hands it over before it returns; a call that threw did not.
  explicit Printer(GameState& state)
      : state_(state), console_(state.console), run_(state.console.printedRun) {
    run_.clear();
  }
  Printer(const Printer&) = delete;
  Printer& operator=(const Printer&) = delete;

  // Prints the text and hands what it showed to the transcript.
  void Text(std::string_view text) {
    Bytes(text);
    Flush();
  }

  // The same with a hard line end after it.
  void Line(std::string_view text) {
    Bytes(text);
    HardLineEnd();
  }

  void HardLineEnd() {
    Flush();
    AdvanceLine(console_);
    Emit(state_, TranscriptEvent::LineEnd, {});
  }

 private:
  // Each run of bytes that show as glyphs goes to the screen and the transcript whole; the
  // bytes that act are taken one at a time.
  void Bytes(std::string_view text) {
    while (!text.empty()) {
      size_t glyphs = 0;
      while (glyphs < text.size() && !ActsWhenPrinted(uint8_t(text[glyphs]))) ++glyphs;
      Show(text.substr(0, glyphs));
      if (glyphs == text.size()) break;
      Act(uint8_t(text[glyphs]));
      text.remove_prefix(glyphs + 1);
    }
  }

  void Flush() {
    Emit(state_, TranscriptEvent::Text, piece_.empty() ? std::string_view(run_) : piece_);
    piece_ = {};
    run_.clear();
  }

  // The next Text is the shown characters as they stand in the text being printed while they
  // are one piece of it (no copy); once more is shown before the Text goes out, they are
  // collected. Every public call hands its Text over before it returns.
  void Show(std::string_view characters) {
    PutCells(console_, characters);
    if (piece_.empty() && run_.empty() && characters.size() < kLongestRun) {
      piece_ = characters;
      return;
    }
    run_.append(piece_);
    piece_ = {};
    // A text of any length goes out in pieces of a bounded size, never held whole a second time.
    while (!characters.empty()) {
      const size_t taken = std::min(characters.size(), kLongestRun - run_.size());
      run_.append(characters.substr(0, taken));
      characters.remove_prefix(taken);
      if (run_.size() >= kLongestRun) Flush();
    }
  }

  // One of the codes that act when printed.
  void Act(uint8_t code) {
    Screen& screen = console_.screen;
    switch (code) {
      case kBellCode:
        Bell(state_);
        break;
      case kTabCode:
        do Show(" ");
        while ((screen.cursorColumn - 1) % 8 != 0);
        break;
      case kLineFeedCode:
      case kCarriageReturnCode:
        HardLineEnd();
        break;
      case kCursorHomeCode:
        screen.cursorRow = console_.windowTop;
        screen.cursorColumn = 1;
        break;
      case kClearCode:
        FillWindow(console_);
        break;
      case kCursorRightCode:
        if (screen.cursorColumn < kScreenColumns) ++screen.cursorColumn;
        break;
      case kCursorLeftCode:
        if (screen.cursorColumn > 1) --screen.cursorColumn;
        break;
      case kCursorUpCode:
        if (screen.cursorRow > console_.windowTop) --screen.cursorRow;
        break;
      case kCursorDownCode:
        if (screen.cursorRow < console_.windowBottom) ++screen.cursorRow;
        break;
    }
  }

  static constexpr size_t kLongestRun = 64 * 1024;

  GameState& state_;
  Console& console_;
  std::string_view piece_;
  std::string& run_;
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
  Printer(state).Text("*Break*");
  Present(state);
  throw ProgramEndRequest{.atOnce = true};
}

// The keys of a line, up to the one that ends the editing. Apart from EditLine, which owns the
// editor, as is EndEditing: in the browser build each call that may throw, made from a function
// with something to clean up, goes out through the page's script and back, and the keys are
// the most frequent such calls.
[[gnu::noinline]] EditStep EditKeys(GameState& state, LineEditor& editor) {
  EditStep step;
  while ((step = editor.Apply(NextPromptKey(state))) == EditStep::Editing) {
  }
  return step;
}

// The editing's end: the break, or the line finished on the screen.
[[gnu::noinline]] void EndEditing(GameState& state, LineEditor& editor, EditStep step) {
  ShowEditedLine(state, "", 0, false);
  if (step == EditStep::Break) BreakProgram(state);
  editor.Finish();
  Printer(state).HardLineEnd();
}

// Reads one line with the editor, up to and including the line end after Enter.
std::string EditLine(GameState& state) {
  LineEditor editor(state);
  EditStep step = EditStep::Editing;
  if (state.host->lineMode) {
    // The plain stream's line goes through the same editor, key by key, and then Enter.
    const std::string line = ReadInputLine(state);
    for (size_t position = 0; position < line.size() && step == EditStep::Editing;)
      step = editor.Apply(NextKeyOfLine(line, position));
    if (step == EditStep::Editing) step = editor.Apply(kKeyEnter);
  } else {
    step = EditKeys(state, editor);
  }
  EndEditing(state, editor, step);
  return editor.TakeLine();
}

}  // namespace

// ---- Interface --------------------------------------------------------------------------------

void PrintText(GameState& state, std::string_view text) {
  EndIfStopped(state);
  StartOnFreshRowIfNeeded(state.console, text);
  Printer(state).Text(text);
}

void PrintLine(GameState& state, std::string_view text) {
  EndIfStopped(state);
  StartOnFreshRowIfNeeded(state.console, text);
  Printer(state).Line(text);
}

std::string PromptLine(GameState& state, std::string_view prompt) {
  ForgetReadAhead(state);
  for (;;) {
    // The prompt continues on the current row: printing's step 1 does not apply to it.
    Printer(state).Text(prompt);
    std::string line = EditLine(state);
    TrimmedField trimmed = TrimField(line);
    if (trimmed.following == -1) return std::move(trimmed.value);
    Printer(state).HardLineEnd();
    PrintLine(state, "Redo from start");
  }
}

void WaitForKey(GameState& state) {
  ForgetReadAhead(state);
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
  if (key == kKeyCtrlC) BreakProgram(state);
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
    static constexpr char kBlankRow[kScreenColumns + 1] =
        "                                                                                ";
    static_assert(sizeof kBlankRow == kScreenColumns + 1);
    PrintLine(state, std::string_view(kBlankRow, kScreenColumns));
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
  char row[kScreenColumns];
  for (int column = 1; column <= kScreenColumns; ++column)
    row[column - 1] = char(state.console.screen.At(1, column).character);
  std::string_view shown(row, sizeof row);
  const size_t first = shown.find_first_not_of(' ');
  shown = first == std::string_view::npos
              ? std::string_view()
              : shown.substr(first, shown.find_last_not_of(' ') - first + 1);
  Emit(state, TranscriptEvent::StatusLine, shown);
}

}  // namespace lorvex
