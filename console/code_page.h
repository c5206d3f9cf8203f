// The console's 8-bit code page: every byte has a glyph, control bytes included, so text from a
// game file reaches a terminal only as visible characters.
#pragma once

#include <cstdint>
#include <string>

namespace lorvex {

char32_t CodePageToUnicode(uint8_t byte);
// The byte whose glyph is this character, or -1 when the code page has none.
int UnicodeToCodePage(char32_t character);
void AppendUtf8(std::string& out, char32_t character);
std::string CodePageToUtf8(const std::string& bytes);

}  // namespace lorvex
