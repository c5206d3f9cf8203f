// The browser host's plain part: key mapping, row glyphs, changed rows and the live region's text.
#include "platform/web_page.h"

#include <cstring>
#include <utility>

#include "host/code_page.h"

namespace lorvex {

namespace {

struct NamedKey {
  std::string_view name;
  int key;
  int withCtrl;  // the key code with Ctrl held
};

// The key names of the page's keyboard events (the older short names too) that the line editor
// and the key waits know.
constexpr NamedKey kNamedKeys[] = {
    {"ArrowLeft", kKeyLeft, kKeyCtrlLeft},
    {"Left", kKeyLeft, kKeyCtrlLeft},
    {"ArrowRight", kKeyRight, kKeyCtrlRight},
    {"Right", kKeyRight, kKeyCtrlRight},
    {"ArrowUp", kKeyUp, kKeyUp},
    {"Up", kKeyUp, kKeyUp},
    {"ArrowDown", kKeyDown, kKeyDown},
    {"Down", kKeyDown, kKeyDown},
    {"Home", kKeyHome, kKeyCtrlHome},
    {"End", kKeyEnd, kKeyCtrlEnd},
    {"Insert", kKeyInsert, kKeyInsert},
    {"Delete", kKeyDelete, kKeyDelete},
    {"Del", kKeyDelete, kKeyDelete},
    {"Escape", kKeyEscape, kKeyEscape},
    {"Esc", kKeyEscape, kKeyEscape},
    {"Backspace", kKeyBackspace, kKeyBackspace},
    {"Tab", kKeyTab, kKeyTab},
    {"Enter", kKeyEnter, kKeyEnter},
    {"Shift", kKeyModifier, kKeyModifier},
    {"Control", kKeyModifier, kKeyModifier},
    {"Alt", kKeyModifier, kKeyModifier},
    {"AltGraph", kKeyModifier, kKeyModifier},
    {"Meta", kKeyModifier, kKeyModifier},
};

// Keys of input methods and composing: what they type arrives as text of its own.
constexpr std::string_view kComposingKeys[] = {"Dead", "Unidentified", "Process", "Compose"};

// Ctrl and a character: the letters type 1 to 26, "[" Esc, "\" and "]" the codes 28 and 29.
int ControlCode(char32_t character) {
  if (character >= 'a' && character <= 'z') return kKeyCtrlA + int(character - 'a');
  if (character >= 'A' && character <= 'Z') return kKeyCtrlA + int(character - 'A');
  switch (character) {
    case '[':
      return kKeyEscape;
    case '\\':
      return kKeyCtrlBackslash;
    case ']':
      return kKeyCtrlRightBracket;
    default:
      return kKeyOther;
  }
}

const std::array<std::string, 256>& Glyphs() {
  static const std::array<std::string, 256> glyphs = [] {
    std::array<std::string, 256> table;
    for (int byte = 0; byte < 256; ++byte)
      AppendUtf8(table[size_t(byte)], CodePageToUnicode(uint8_t(byte)));
    return table;
  }();
  return glyphs;
}

// The same glyphs as plain bytes, for text converted a byte at a time: one string call a byte
// is slow where every call that may throw passes through the page's script (the browser build).
struct Utf8Glyph {
  uint8_t size = 0;
  char bytes[4] = {};
};

const std::array<Utf8Glyph, 256>& Utf8Glyphs() {
  static const std::array<Utf8Glyph, 256> glyphs = [] {
    std::array<Utf8Glyph, 256> table;
    for (size_t byte = 0; byte < 256; ++byte) {
      const std::string& glyph = Glyphs()[byte];
      table[byte].size = uint8_t(glyph.copy(table[byte].bytes, sizeof table[byte].bytes));
    }
    return table;
  }();
  return glyphs;
}

std::string GlyphsOf(std::string_view bytes) {
  std::string utf8;
  AppendGlyphs(utf8, bytes);
  return utf8;
}

}  // namespace

int BrowserKeyToKeyCode(char32_t character, std::string_view keyName, unsigned modifiers) {
  const bool ctrl = modifiers & kBrowserCtrl;
  const bool alt = modifiers & kBrowserAlt;
  if (character != 0) {
    // Meta shortcuts belong to the browser; Ctrl with Alt is AltGr on some systems, which types.
    if (modifiers & kBrowserMeta) return kKeyLeftToBrowser;
    if (ctrl && !alt) return ControlCode(character);
    const int byte = UnicodeToCodePage(character);
    return byte < 0 ? kKeyLeftToBrowser : byte;
  }
  for (std::string_view composing : kComposingKeys)
    if (keyName == composing) return kKeyLeftToBrowser;
  for (const NamedKey& named : kNamedKeys) {
    if (keyName != named.name) continue;
    if (named.key == kKeyModifier) return kKeyModifier;
    if (modifiers & (kBrowserMeta | kBrowserAlt)) return kKeyLeftToBrowser;
    return ctrl ? named.withCtrl : named.key;
  }
  return kKeyOther;
}

const std::string& GlyphOf(uint8_t byte) {
  return Glyphs()[byte];
}

void AppendGlyphs(std::string& utf8, std::string_view bytes) {
  const auto& glyphs = Utf8Glyphs();
  size_t size = 0;
  for (const char byte : bytes) size += glyphs[static_cast<unsigned char>(byte)].size;
  size_t at = utf8.size();
  utf8.resize(at + size);
  for (const char byte : bytes) {
    const Utf8Glyph& glyph = glyphs[static_cast<unsigned char>(byte)];
    std::memcpy(utf8.data() + at, glyph.bytes, glyph.size);
    at += glyph.size;
  }
}

std::string RowGlyphs(const Screen& screen, int row) {
  std::string bytes(kScreenColumns, ' ');
  for (int column = 1; column <= kScreenColumns; ++column)
    bytes[size_t(column - 1)] = char(screen.At(row, column).character);
  return GlyphsOf(bytes);
}

std::string RowColours(const Screen& screen, int row) {
  std::string colours(kScreenColumns, 't');
  for (int column = 1; column <= kScreenColumns; ++column)
    if (screen.At(row, column).background == kLightGrey) colours[size_t(column - 1)] = 's';
  return colours;
}

std::vector<int> ChangedRows::Take(const Screen& screen) {
  std::vector<int> rows;
  for (int row = 1; row <= kScreenRows; ++row)
    if (!drawn_ || drawn_->cells[size_t(row - 1)] != screen.cells[size_t(row - 1)])
      rows.push_back(row);
  drawn_ = screen;
  return rows;
}

void LiveRegionLines::Take(TranscriptEvent event, std::string_view text) {
  switch (event) {
    // The typed line is given as the plain stream on a pipe gives it: after its prompt.
    case TranscriptEvent::Echo:
    case TranscriptEvent::Text:
      if (text.empty()) return;
      AppendGlyphs(printed_, text);
      atLineStart_ = false;
      break;
    case TranscriptEvent::LineEnd:
      printed_ += '\n';
      atLineStart_ = true;
      break;
    case TranscriptEvent::StatusLine:
      // The plain stream starts its status line on a line of its own; so does the live region.
      if (!atLineStart_) printed_ += '\n';
      atLineStart_ = true;
      statusLine_.clear();
      AppendGlyphs(statusLine_, text);
      statusChanged_ = true;
      break;
  }
}

}  // namespace lorvex
