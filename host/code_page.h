// The console's 8-bit code page as the hosts show it: every byte has a glyph, control bytes
// included, so text from a game file reaches a terminal or a page only as visible characters;
// and the UTF-8 that terminals and pages send and receive, to and from code-page bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace lorvex {

char32_t CodePageToUnicode(uint8_t byte);
// The byte whose glyph is this character, or -1 when the code page has none.
int UnicodeToCodePage(char32_t character);
void AppendUtf8(std::string& out, char32_t character);
std::string CodePageToUtf8(std::string_view bytes);
void AppendCodePageAsUtf8(std::string& out, std::string_view bytes);
// The bytes as UTF-8: the bytes themselves when they are all printable ASCII, which is its own
// UTF-8, otherwise their conversion, made in `storage`.
std::string_view CodePageAsUtf8(std::string_view bytes, std::string& storage);

// The valid UTF-8 sequence of 2 to 4 bytes that starts at index: its character and length, or
// length 0 when none starts there (ASCII, a stray byte, an overlong form, a surrogate).
struct Utf8Character {
  char32_t character = 0;
  size_t length = 0;
};
Utf8Character DecodeUtf8At(std::string_view text, size_t index);

// One typed line as code-page bytes: each valid UTF-8 sequence becomes the byte whose glyph it
// is ('?' when the code page has none); every other byte passes through as it is.
std::string TypedLineToCodePage(std::string_view typed);

}  // namespace lorvex
