// Code page 437 in Unicode: a glyph for every byte, so a terminal never receives a control byte
// from game text. Byte 0 shows as a blank.
#include "host/code_page.h"

#include <algorithm>
#include <array>
#include <unordered_map>

namespace lorvex {

namespace {

// Bytes 0x00-0x1F, 0x7F and 0x80-0xFF; 0x20-0x7E are ASCII.
constexpr std::array<char32_t, 32> kLowGlyphs = {
    U'\u0020', U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',
    U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',
    U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',
    U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC',
};

constexpr char32_t kDeleteGlyph = U'\u2302';

// Indexed by byte minus 0x80, so position is meaning: an entry moved or dropped changes the glyph
// of each byte after it.
constexpr std::array<char32_t, 128> kHighGlyphs = {
    // 0x80
    U'\u00C7',
    U'\u00FC',
    U'\u00E9',
    U'\u00E2',
    U'\u00E4',
    U'\u00E0',
    U'\u00E5',
    U'\u00E7',
    U'\u00EA',
    U'\u00EB',
    U'\u00E8',
    U'\u00EF',
    U'\u00EE',
    U'\u00EC',
    U'\u00C4',
    U'\u00C5',
    // 0x90
    U'\u00C9',
    U'\u00E6',
    U'\u00C6',
    U'\u00F4',
    U'\u00F6',
    U'\u00F2',
    U'\u00FB',
    U'\u00F9',
    U'\u00FF',
    U'\u00D6',
    U'\u00DC',
    U'\u00A2',
    U'\u00A3',
    U'\u00A5',
    U'\u20A7',
    U'\u0192',
    // 0xA0
    U'\u00E1',
    U'\u00ED',
    U'\u00F3',
    U'\u00FA',
    U'\u00F1',
    U'\u00D1',
    U'\u00AA',
    U'\u00BA',
    U'\u00BF',
    U'\u2310',
    U'\u00AC',
    U'\u00BD',
    U'\u00BC',
    U'\u00A1',
    U'\u00AB',
    U'\u00BB',
    // 0xB0
    U'\u2591',
    U'\u2592',
    U'\u2593',
    U'\u2502',
    U'\u2524',
    U'\u2561',
    U'\u2562',
    U'\u2556',
    U'\u2555',
    U'\u2563',
    U'\u2551',
    U'\u2557',
    U'\u255D',
    U'\u255C',
    U'\u255B',
    U'\u2510',
    // 0xC0
    U'\u2514',
    U'\u2534',
    U'\u252C',
    U'\u251C',
    U'\u2500',
    U'\u253C',
    U'\u255E',
    U'\u255F',
    U'\u255A',
    U'\u2554',
    U'\u2569',
    U'\u2566',
    U'\u2560',
    U'\u2550',
    U'\u256C',
    U'\u2567',
    // 0xD0
    U'\u2568',
    U'\u2564',
    U'\u2565',
    U'\u2559',
    U'\u2558',
    U'\u2552',
    U'\u2553',
    U'\u256B',
    U'\u256A',
    U'\u2518',
    U'\u250C',
    U'\u2588',
    U'\u2584',
    U'\u258C',
    U'\u2590',
    U'\u2580',
    // 0xE0
    U'\u03B1',
    U'\u00DF',
    U'\u0393',
    U'\u03C0',
    U'\u03A3',
    U'\u03C3',
    U'\u00B5',
    U'\u03C4',
    U'\u03A6',
    U'\u0398',
    U'\u03A9',
    U'\u03B4',
    U'\u221E',
    U'\u03C6',
    U'\u03B5',
    U'\u2229',
    // 0xF0
    U'\u2261',
    U'\u00B1',
    U'\u2265',
    U'\u2264',
    U'\u2320',
    U'\u2321',
    U'\u00F7',
    U'\u2248',
    U'\u00B0',
    U'\u2219',
    U'\u00B7',
    U'\u221A',
    U'\u207F',
    U'\u00B2',
    U'\u25A0',
    U'\u00A0',
};

// The tests run in ascending order, which keeps both table indexes in range: 0x80 reads entry 0 of
// kHighGlyphs and 0xFF entry 127. It must stay constexpr, because kUtf8Glyphs is computed from it
// at compile time.
constexpr char32_t GlyphOf(uint8_t byte) {
  if (byte < 0x20) return kLowGlyphs[byte];
  if (byte < 0x7F) return char32_t(byte);
  if (byte == 0x7F) return kDeleteGlyph;
  return kHighGlyphs[byte - 0x80];
}

// Every glyph's UTF-8, worked out once: all of them lie in the first 65,536 code points.
struct Utf8Glyph {
  // No terminating zero: a three-byte glyph fills the array, so readers must go by length.
  char bytes[3] = {};
  uint8_t length = 0;
};

constexpr std::array<Utf8Glyph, 256> kUtf8Glyphs = [] {
  std::array<Utf8Glyph, 256> table{};
  // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would never end.
  for (int byte = 0; byte <= 255; ++byte) {
    const auto c = uint32_t(GlyphOf(uint8_t(byte)));
    Utf8Glyph& glyph = table[size_t(byte)];
    if (c < 0x80) {
      glyph = {{char(c)}, 1};
    } else if (c < 0x800) {
      glyph = {{char(0xC0 | (c >> 6)), char(0x80 | (c & 0x3F))}, 2};
    } else {
      // Byte 0xDB is U+2588, which splits into 0x2, 0x16 and 0x08 and is stored as E2 96 88.
      glyph = {{char(0xE0 | (c >> 12)), char(0x80 | ((c >> 6) & 0x3F)), char(0x80 | (c & 0x3F))},
               3};
    }
  }
  return table;
}();

// Bytes from 0x80 up fail whether char is signed or not: as negative values they miss the lower
// bound, as positive ones the upper.
bool IsPrintableAscii(char byte) {
  return byte >= 0x20 && byte < 0x7F;
}

// The code point of the valid UTF-8 sequence at text[index] and its length, or length 0 when the
// bytes there are no such sequence (a lone byte, an overlong form, a surrogate, past U+10FFFF).
struct Decoded {
  char32_t character = 0;
  size_t length = 0;
};

// The index must lie inside the text, because the lead byte is read before any length check; both
// callers test that first.
Decoded DecodeUtf8(std::string_view text, size_t index) {
  const auto byte = [&](size_t at) { return static_cast<uint8_t>(text[at]); };
  uint8_t lead = byte(index);
  size_t length;
  char32_t character;
  char32_t smallest;
  // Leads C0 and C1 are let in here although they can only begin overlong forms; the comparison
  // with smallest turns them away below.
  if (lead >= 0xC0 && lead < 0xE0) {
    length = 2, character = lead & 0x1F, smallest = 0x80;
  } else if (lead >= 0xE0 && lead < 0xF0) {
    length = 3, character = lead & 0x0F, smallest = 0x800;
  } else if (lead >= 0xF0 && lead < 0xF5) {
    length = 4, character = lead & 0x07, smallest = 0x10000;
  } else {
    return {};
  }
  // Checked before the loop, so a sequence cut off by the end of the text is refused without
  // reading past it.
  if (index + length > text.size()) return {};
  for (size_t i = 1; i < length; ++i) {
    uint8_t next = byte(index + i);
    if ((next & 0xC0) != 0x80) return {};
    // Each continuation byte adds six bits: E2 96 88 goes from 0x2 to 0x96 to 0x2588.
    character = (character << 6) | (next & 0x3F);
  }
  // C0 AF decodes to 0x2F, below 0x80, and is refused as overlong; F4 90 80 80 decodes to 0x110000
  // and is refused as too large.
  if (character < smallest || character > 0x10FFFF) return {};
  if (character >= 0xD800 && character <= 0xDFFF) return {};
  return {character, length};
}

const std::unordered_map<char32_t, uint8_t>& ReverseTable() {
  static const std::unordered_map<char32_t, uint8_t> table = [] {
    std::unordered_map<char32_t, uint8_t> reverse;
    // Later bytes win, so U+0020 gives 0x20 and not 0x00, which is shown as a blank too.
    for (int byte = 0; byte <= 255; ++byte)
      reverse[CodePageToUnicode(uint8_t(byte))] = uint8_t(byte);
    return reverse;
  }();
  return table;
}

}  // namespace

char32_t CodePageToUnicode(uint8_t byte) {
  return GlyphOf(byte);
}

// The result is an int so that byte 0xFF, returned as 255, stays distinct from -1. Control
// characters such as U+0007 give -1, since bytes below 0x20 are entered under their glyphs.
int UnicodeToCodePage(char32_t character) {
  const auto& table = ReverseTable();
  auto found = table.find(character);
  return found == table.end() ? -1 : int(found->second);
}

// The length is chosen by size alone, so the caller must pass a valid code point: surrogates and
// values past U+10FFFF are not filtered here.
void AppendUtf8(std::string& out, char32_t character) {
  auto c = uint32_t(character);
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | (c >> 6));
    out += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += char(0xE0 | (c >> 12));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xF0 | (c >> 18));
    out += char(0x80 | ((c >> 12) & 0x3F));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
}

// Each pass takes one ASCII run and the single byte that ended it, so the view shrinks until it is
// empty. For 'A', 0x01, 'B' it appends A, then E2 98 BA, then B. A line feed becomes the glyph
// U+25D9, so line ends have to be written separately.
void AppendCodePageAsUtf8(std::string& out, std::string_view bytes) {
  // Printable ASCII is its own UTF-8: runs of it are copied whole.
  while (!bytes.empty()) {
    size_t ascii = 0;
    while (ascii < bytes.size() && IsPrintableAscii(bytes[ascii])) ++ascii;
    out.append(bytes.substr(0, ascii));
    if (ascii == bytes.size()) break;
    const Utf8Glyph& glyph = kUtf8Glyphs[uint8_t(bytes[ascii])];
    out.append(glyph.bytes, glyph.length);
    bytes.remove_prefix(ascii + 1);
  }
}

// The result views either the caller's bytes or storage, so it lasts only as long as the one it
// points into, and reusing storage invalidates an earlier result. The input must not itself lie in
// storage, which is overwritten before the rest is converted.
std::string_view CodePageAsUtf8(std::string_view bytes, std::string& storage) {
  const auto ascii =
      size_t(std::find_if_not(bytes.begin(), bytes.end(), IsPrintableAscii) - bytes.begin());
  if (ascii == bytes.size()) return bytes;
  storage.assign(bytes.substr(0, ascii));
  AppendCodePageAsUtf8(storage, bytes.substr(ascii));
  return storage;
}

std::string CodePageToUtf8(std::string_view bytes) {
  std::string out;
  // Only a lower bound: other bytes can grow to two or three, and the string then reallocates.
  out.reserve(bytes.size());
  AppendCodePageAsUtf8(out, bytes);
  return out;
}

Utf8Character DecodeUtf8At(std::string_view text, size_t index) {
  if (index >= text.size()) return {};
  const Decoded decoded = DecodeUtf8(text, index);
  return {decoded.character, decoded.length};
}

std::string TypedLineToCodePage(std::string_view typed) {
  // ASCII is the same in both, and it is what is typed most.
  if (std::all_of(typed.begin(), typed.end(), [](char c) { return uint8_t(c) < 0x80; }))
    return std::string(typed);
  std::string bytes;
  // Enough for the whole result, since each byte written uses up at least one byte read.
  bytes.reserve(typed.size());
  size_t index = 0;
  while (index < typed.size()) {
    Decoded decoded = DecodeUtf8(typed, index);
    if (decoded.length == 0) {
      // ASCII arrives here too, as DecodeUtf8 gives it length 0. Moving on by one byte lets
      // decoding resume right after a stray one.
      bytes += typed[index++];
      continue;
    }
    int byte = UnicodeToCodePage(decoded.character);
    // Typed C3 A9 is U+00E9 and becomes byte 0x82; E2 82 AC, U+20AC, has no glyph in the tables
    // and becomes one question mark, not three.
    bytes += byte < 0 ? '?' : char(byte);
    index += decoded.length;
  }
  return bytes;
}

}  // namespace lorvex
