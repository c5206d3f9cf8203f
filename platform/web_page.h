// The browser host's plain part, free of anything browser-specific so that it builds and is
// tested everywhere: keys as the page reports them mapped to the engine's key codes, the glyphs
// of the screen's rows, which rows changed since the last drawing, and the printed lines that
// the page's live region receives.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/host.h"
#include "host/screen.h"

namespace lorvex {

// The modifier keys held with a key, as bits.
enum BrowserModifier : unsigned {
  kBrowserCtrl = 1,
  kBrowserAlt = 2,
  kBrowserMeta = 4,
};

// A key the page leaves to the browser (a shortcut, a dead key, a key of an input method): the
// program does not see it.
constexpr int kKeyLeftToBrowser = -1;

// One key press as the page's keydown event reports it: character is the code point when the key
// types one character, otherwise 0 and keyName is the event's key name ("ArrowLeft", "Enter").
// Gives the key code the terminal host gives for the same key, kKeyOther for a key with no
// function here that still counts as a key, or kKeyLeftToBrowser.
int BrowserKeyToKeyCode(char32_t character, std::string_view keyName, unsigned modifiers);

// The glyph of a code-page byte as UTF-8, the same character as the terminal shows.
const std::string& GlyphOf(uint8_t byte);
// The glyphs of code-page bytes as UTF-8, appended to utf8.
void AppendGlyphs(std::string& utf8, std::string_view bytes);

// The 80 glyphs of a screen row (from 1) as UTF-8, blanks as spaces.
std::string RowGlyphs(const Screen& screen, int row);
// One letter a cell for a row's colours: 's' black on light grey (the status line), 't' light
// grey on black (the window's text).
std::string RowColours(const Screen& screen, int row);

// The rows (from 1) that differ from the screen last given; every row the first time.
class ChangedRows {
 public:
  std::vector<int> Take(const Screen& screen);

 private:
  std::optional<Screen> drawn_;
};

// Turns the program's printing into what the live region and the status element receive,
// gathered until the page is drawn: the printed text as UTF-8 with "\n" for each line end (no
// glyph is one), which is the text the plain stream writes without its status lines, and the
// last status line.
class LiveRegionLines {
 public:
  void Take(TranscriptEvent event, std::string_view text);

  // The text printed since it was last cleared.
  const std::string& Printed() const { return printed_; }
  void ClearPrinted() { printed_.clear(); }
  // The last status line, and whether one came since this was last asked.
  const std::string& StatusLine() const { return statusLine_; }
  bool TakeStatusLineChange() { return std::exchange(statusChanged_, false); }

 private:
  std::string printed_;
  std::string statusLine_;
  bool statusChanged_ = false;
  bool atLineStart_ = true;
};

}  // namespace lorvex
