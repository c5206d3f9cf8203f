// The terminal host on ncursesw: the screen model is drawn as wide characters, one glyph of the
// code page per cell, so no byte of game text ever reaches the terminal raw.
#define NCURSES_WIDECHAR 1

#include "platform/terminal_host.h"

#include <curses.h>
#include <langinfo.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <clocale>
#include <cstring>
#include <cwchar>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/code_page.h"

namespace lorvex {

namespace {

// How long a blocking key read sleeps at most before it looks at the stop flag again.
constexpr int kWakeIntervalMs = 100;
// Esc alone is told apart from the start of a key's escape sequence after this long.
constexpr int kEscapeDelayMs = 25;

constexpr short kTextPair = 1;    // light grey on black
constexpr short kStatusPair = 2;  // black on light grey

struct Terminal {
  SCREEN* screen = nullptr;
  const volatile std::sig_atomic_t* stopRequested = nullptr;
  bool colours = false;
  bool hangUp = false;  // the terminal went away: reads can never deliver again
  std::array<wchar_t, 256> glyphs{};
  std::optional<Screen> shown;  // the model last presented, drawn again after a resize
  std::optional<Screen> drawn;  // what the terminal shows of it; none after an erase
  // Key codes defined here or by terminfo extensions, and the engine's key of each; a few dozen.
  std::vector<std::pair<int, int>> ownKeys;
  int ownCodesDefined = 0;  // the codes from KEY_MAX + 1 on that this program gave out
};

// All zero before the terminal is taken over, so a program on the plain stream never touches
// this memory (no constructor writes it at the start).
constinit Terminal terminal;

int OwnKey(int code) {
  for (const auto& [own, key] : terminal.ownKeys)
    if (own == code) return key;
  return kKeyOther;
}

// Whether the terminal type is known and can place the cursor, which showing the screen needs
// ("dumb" cannot). Asked before the terminal is taken over, so nothing is sent to it otherwise.
bool TerminalCanPlaceCursor();

bool Stopped() {
  return terminal.stopRequested && *terminal.stopRequested;
}

bool TooSmall() {
  return LINES < kScreenRows || COLS < kScreenColumns;
}

// ---- Drawing ----------------------------------------------------------------------------------

// A glyph that the terminal would not show in exactly one column would shift the rest of its
// row, so it is shown as a question mark instead.
void BuildGlyphs() {
  for (int byte = 0; byte < 256; ++byte) {
    auto glyph = static_cast<wchar_t>(CodePageToUnicode(static_cast<uint8_t>(byte)));
    terminal.glyphs[size_t(byte)] = wcwidth(glyph) == 1 ? glyph : L'?';
  }
}

void DrawEnlargeRequest() {
  erase();
  terminal.drawn.reset();
  std::string request = "Please enlarge the terminal to 80x25 (it is " + std::to_string(COLS) +
                        "x" + std::to_string(LINES) + ").";
  mvaddnstr(0, 0, request.c_str(), COLS);
  refresh();
}

// Only the rows that differ from what the terminal shows are handed to the curses library.
void DrawModel(const Screen& model) {
  for (int row = 1; row <= kScreenRows; ++row) {
    if (terminal.drawn && terminal.drawn->cells[size_t(row - 1)] == model.cells[size_t(row - 1)]) {
      continue;
    }
    for (int column = 1; column <= kScreenColumns; ++column) {
      const Cell& cell = model.At(row, column);
      bool status = cell.foreground == kBlack && cell.background == kLightGrey;
      attr_t attributes = A_NORMAL;
      short pair = 0;
      if (terminal.colours) {
        pair = status ? kStatusPair : kTextPair;
      } else if (status) {
        attributes = A_REVERSE;
      }
      wchar_t text[2] = {terminal.glyphs[cell.character], L'\0'};
      cchar_t shown;
      setcchar(&shown, text, attributes, pair, nullptr);
      mvadd_wch(row - 1, column - 1, &shown);
    }
  }
  // Column 81 (the row was filled up) has no cell of its own: the cursor waits on column 80.
  move(model.cursorRow - 1, std::min(model.cursorColumn, kScreenColumns) - 1);
  refresh();
  terminal.drawn = model;
}

void Present(const Screen& model) {
  terminal.shown = model;
  if (TooSmall()) {
    DrawEnlargeRequest();
  } else {
    DrawModel(model);
  }
}

// After a change of size everything is drawn anew: the request, or the model on a clean screen.
void Redraw() {
  if (TooSmall()) {
    DrawEnlargeRequest();
    return;
  }
  erase();
  terminal.drawn.reset();
  if (terminal.shown) {
    DrawModel(*terminal.shown);
  } else {
    refresh();
  }
}

// ---- Keys -------------------------------------------------------------------------------------

// Makes a key sequence known under a code that maps to one of the engine's keys, unless the
// terminal description already has it (then that code maps) or it clashes with a longer key.
void DefineSequence(const char* sequence, int key) {
  if (!sequence || sequence == reinterpret_cast<const char*>(-1) || !*sequence) return;
  int code = key_defined(sequence);
  if (code < 0) return;
  if (code == 0) {
    code = KEY_MAX + 1 + terminal.ownCodesDefined++;
    if (define_key(sequence, code) != OK) return;
  }
  terminal.ownKeys.emplace_back(code, key);  // where a code comes twice, its first key counts
}

void DefineCapability(const char* name, int key) {
  DefineSequence(tigetstr(name), key);
}

// The modified keys have no standard code; terminals send them in a few common forms.
void DefineExtraKeys() {
  DefineCapability("kLFT5", kKeyCtrlLeft);
  DefineCapability("kRIT5", kKeyCtrlRight);
  DefineCapability("kHOM5", kKeyCtrlHome);
  DefineCapability("kEND5", kKeyCtrlEnd);
  struct Form {
    const char* sequence;
    int key;
  };
  static constexpr Form kForms[] = {
      {"\033[1;5D", kKeyCtrlLeft},  {"\033[5D", kKeyCtrlLeft},  {"\033Od", kKeyCtrlLeft},
      {"\033[1;5C", kKeyCtrlRight}, {"\033[5C", kKeyCtrlRight}, {"\033Oc", kKeyCtrlRight},
      {"\033[1;5H", kKeyCtrlHome},  {"\033[7^", kKeyCtrlHome},  {"\033[1;5F", kKeyCtrlEnd},
      {"\033[8^", kKeyCtrlEnd},     {"\033[A", kKeyUp},         {"\033OA", kKeyUp},
      {"\033[B", kKeyDown},         {"\033OB", kKeyDown},       {"\033[C", kKeyRight},
      {"\033OC", kKeyRight},        {"\033[D", kKeyLeft},       {"\033OD", kKeyLeft},
      {"\033[H", kKeyHome},         {"\033OH", kKeyHome},       {"\033[1~", kKeyHome},
      {"\033[7~", kKeyHome},        {"\033[F", kKeyEnd},        {"\033OF", kKeyEnd},
      {"\033[4~", kKeyEnd},         {"\033[8~", kKeyEnd},       {"\033[2~", kKeyInsert},
      {"\033[3~", kKeyDelete},
  };
  for (const Form& form : kForms) DefineSequence(form.sequence, form.key);
}

int MapKeyCode(int code) {
  switch (code) {
    case KEY_LEFT:
      return kKeyLeft;
    case KEY_RIGHT:
      return kKeyRight;
    case KEY_UP:
      return kKeyUp;
    case KEY_DOWN:
      return kKeyDown;
    case KEY_HOME:
    case KEY_A1:
      return kKeyHome;
    case KEY_END:
    case KEY_C1:
      return kKeyEnd;
    case KEY_IC:
      return kKeyInsert;
    case KEY_DC:
      return kKeyDelete;
    case KEY_BACKSPACE:
      return kKeyBackspace;
    case KEY_ENTER:
      return kKeyEnter;
    default:
      break;
  }
  return OwnKey(code);
}

// A typed character as the code-page byte whose glyph it is; -1 when there is none. Control
// characters arrive as their codes (raw mode), so Ctrl-C, Ctrl-S, Ctrl-Q, Ctrl-Z and Ctrl-V are
// keys like any other.
int MapCharacter(wint_t character) {
  if (character == 0) return kKeyOther;
  if (character < 128) return int(character);
  return UnicodeToCodePage(static_cast<char32_t>(character));
}

// Sleeps until input may be there, a signal or a resize arrives, or the wake interval ends.
void AwaitInput() {
  pollfd input{STDIN_FILENO, POLLIN, 0};
  if (poll(&input, 1, kWakeIntervalMs) > 0 && (input.revents & (POLLHUP | POLLERR | POLLNVAL)))
    terminal.hangUp = true;
}

int ReadKey(bool wait) {
  for (;;) {
    if (Stopped()) return kKeyEndOfInput;
    // While the terminal is too small the player cannot see what is typed: a key read that must
    // not wait finds nothing, and a waiting one takes only Ctrl-C until the terminal is enlarged.
    if (!wait && TooSmall()) return kKeyNone;
    wint_t character = 0;
    int kind = get_wch(&character);
    if (kind == KEY_CODE_YES) {
      if (character == KEY_RESIZE) {
        Redraw();
        continue;
      }
      if (TooSmall()) continue;
      return MapKeyCode(int(character));
    }
    if (kind == OK) {
      int key = MapCharacter(character);
      if (key < 0 || (TooSmall() && key != kKeyCtrlC)) continue;
      return key;
    }
    // Nothing typed yet.
    if (terminal.hangUp) return kKeyEndOfInput;
    if (!wait) return kKeyNone;
    AwaitInput();
  }
}

}  // namespace

bool OpenTerminalHost(Host& host, const volatile std::sig_atomic_t* stopRequested) {
  if (terminal.screen) return false;
  // The glyphs are Unicode: without a UTF-8 locale the terminal library could not write them.
  std::setlocale(LC_ALL, "");
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
  if (!TerminalCanPlaceCursor()) return false;
  SCREEN* screen = newterm(nullptr, stdout, stdin);
  if (!screen) return false;
  set_term(screen);
  terminal.screen = screen;
  terminal.stopRequested = stopRequested;

  raw();     // Ctrl-C, Ctrl-S, Ctrl-Q, Ctrl-Z and Ctrl-V arrive as keys, not as signals
  noecho();  // the line editor shows what is typed
  nonl();    // Enter arrives as 13, Ctrl-J as 10
  keypad(stdscr, TRUE);
  nodelay(stdscr, TRUE);
  intrflush(stdscr, FALSE);
  set_escdelay(kEscapeDelayMs);
  curs_set(1);
  if (has_colors() && start_color() == OK) {
    terminal.colours = init_pair(kTextPair, COLOR_WHITE, COLOR_BLACK) == OK &&
                       init_pair(kStatusPair, COLOR_BLACK, COLOR_WHITE) == OK;
  }
  if (terminal.colours) bkgdset(COLOR_PAIR(kTextPair) | ' ');
  BuildGlyphs();
  DefineExtraKeys();
  Redraw();

  host.lineMode = false;
  host.readKey = ReadKey;
  host.present = Present;
  host.bell = [] { beep(); };
  host.transcript = [](TranscriptEvent, std::string_view) {};
  return true;
}

void CloseTerminalHost() {
  if (!terminal.screen) return;
  curs_set(1);
  endwin();
  delscreen(terminal.screen);
  terminal.screen = nullptr;
  terminal.shown.reset();
}

}  // namespace lorvex

// The terminal description header comes last: it defines the capability names (bell, lines,
// columns and many more) as macros, which would clash with ordinary names above.
#include <term.h>

namespace lorvex {
namespace {

bool TerminalCanPlaceCursor() {
  int error = 0;
  if (setupterm(nullptr, STDOUT_FILENO, &error) != OK) return false;
  const char* placeCursor = tigetstr("cup");
  bool can = placeCursor && placeCursor != reinterpret_cast<const char*>(-1);
  del_curterm(cur_term);
  return can;
}

}  // namespace
}  // namespace lorvex
