#include "host/screen_text.h"

#include "host/code_page.h"

namespace lorvex {

namespace {

// Bytes that show as a blank: the blank itself and byte 0.
bool ShowsBlank(uint8_t character) {
  return character == ' ' || character == 0;
}

}  // namespace

std::string ScreenText(const Screen& screen) {
  std::string text;
  size_t endOfLastRow = 0;  // where the text ends once the empty rows at the bottom are dropped
  for (int row = 1; row <= kScreenRows; ++row) {
    int length = kScreenColumns;
    while (length > 0 && ShowsBlank(screen.At(row, length).character)) --length;
    for (int column = 1; column <= length; ++column)
      AppendUtf8(text, CodePageToUnicode(screen.At(row, column).character));
    text += '\n';
    if (length > 0) endOfLastRow = text.size();
  }
  text.resize(endOfLastRow);
  return text;
}

}  // namespace lorvex
