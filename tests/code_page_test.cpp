// The code page the hosts show: a glyph for every byte, none of them a control character, the
// way back from a glyph to its byte, and UTF-8.
#include "host/code_page.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace lorvex {
namespace {

TEST(CodePage, Glyphs) {
  struct Case {
    uint8_t byte;
    char32_t glyph;
  };
  for (Case c : {Case{0x00, U' '}, Case{0x01, U'☺'},     Case{0x02, U'☻'}, Case{0x07, U'•'},
                 Case{0x0A, U'◙'}, Case{0x0D, U'♪'},     Case{0x1B, U'←'}, Case{0x1F, U'▼'},
                 Case{0x20, U' '}, Case{'A', U'A'},      Case{'~', U'~'},  Case{0x7F, U'⌂'},
                 Case{0x80, U'Ç'}, Case{0x9E, U'₧'},     Case{0xB0, U'░'}, Case{0xC5, U'┼'},
                 Case{0xDB, U'█'}, Case{0xE1, U'ß'},     Case{0xE6, U'µ'}, Case{0xFA, U'·'},
                 Case{0xFE, U'■'}, Case{0xFF, U'\u00A0'}})
    EXPECT_EQ(uint32_t(CodePageToUnicode(c.byte)), uint32_t(c.glyph)) << int(c.byte);
}

TEST(CodePage, LowGlyphsInOrder) {
  std::u32string expected = U" ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼";
  for (int byte = 0; byte < 32; ++byte)
    EXPECT_EQ(uint32_t(CodePageToUnicode(uint8_t(byte))), uint32_t(expected[size_t(byte)])) << byte;
}

TEST(CodePage, InverseForEveryByte) {
  for (int byte = 1; byte < 256; ++byte)
    EXPECT_EQ(UnicodeToCodePage(CodePageToUnicode(uint8_t(byte))), byte) << byte;
  EXPECT_EQ(UnicodeToCodePage(U' '), 0x20);
  EXPECT_EQ(UnicodeToCodePage(U'\u4E00'), -1);
  EXPECT_EQ(UnicodeToCodePage(U'\u00C0'), -1);
}

TEST(CodePage, NoControlCharactersReachTheTerminal) {
  for (int byte = 0; byte < 256; ++byte) {
    char32_t glyph = CodePageToUnicode(uint8_t(byte));
    EXPECT_FALSE(glyph < 0x20 || (glyph >= 0x7F && glyph < 0xA0)) << byte;
  }
}

TEST(CodePage, Utf8) {
  EXPECT_EQ(CodePageToUtf8(std::string("\x01"
                                       "A\xb0\x7f\x00",
                                       5)),
            "\xE2\x98\xBA"
            "A"
            "\xE2\x96\x91"
            "\xE2\x8C\x82"
            " ");
  EXPECT_EQ(CodePageToUtf8("\x82\xff"), "\xC3\xA9\xC2\xA0");
  std::string out;
  AppendUtf8(out, U'\U0001F600');
  EXPECT_EQ(out, "\xF0\x9F\x98\x80");
}

// Every byte, alone and between runs of ASCII, converts as its glyph's own UTF-8.
TEST(CodePage, EveryByteInTextConvertsAsItsGlyph) {
  std::string text;
  std::string expected;
  for (int byte = 0; byte < 256; ++byte) {
    std::string alone;
    AppendUtf8(alone, CodePageToUnicode(uint8_t(byte)));
    EXPECT_EQ(CodePageToUtf8(std::string(1, char(byte))), alone) << byte;
    text += std::string(size_t(byte % 3), 'a') + char(byte);
    expected += std::string(size_t(byte % 3), 'a') + alone;
  }
  EXPECT_EQ(CodePageToUtf8(text), expected);
  std::string appended = "kept";
  AppendCodePageAsUtf8(appended, text);
  EXPECT_EQ(appended, "kept" + expected);
}

TEST(CodePage, TypedUtf8BecomesCodePageBytes) {
  struct Case {
    std::string typed;
    std::string bytes;
  };
  const Case cases[] = {
      {"plain ASCII, 1 2 3", "plain ASCII, 1 2 3"},
      {"\xC3\xA9t\xC3\xA9", "\x82t\x82"},        // é
      {"\xE2\x98\xBA", "\x01"},                  // the smiling face is byte 1
      {"\xE2\x82\xAC", "?"},                     // the euro sign: no byte has it
      {"\xF0\x9F\x98\x80", "?"},                 // a four-byte character without a byte
      {"\xE9", "\xE9"},                          // not UTF-8: passed on
      {"\xC3", "\xC3"},                          // a sequence cut short at the end
      {"\xC3x", "\xC3x"},                        // a lead byte without its follower
      {"\xC0\xAF", "\xC0\xAF"},                  // an overlong form of "/"
      {"\xED\xA0\x80", "\xED\xA0\x80"},          // a surrogate
      {"\xF4\x90\x80\x80", "\xF4\x90\x80\x80"},  // beyond U+10FFFF
      {"a\tb\x01", "a\tb\x01"},                  // control bytes are passed on
  };
  for (const Case& c : cases) EXPECT_EQ(TypedLineToCodePage(c.typed), c.bytes) << c.typed;
}

}  // namespace
}  // namespace lorvex
