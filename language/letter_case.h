// The game language's one upper-case rule: the letters a to z become A to Z and nothing else
// changes (code-page letters above 127 keep their case). Typed commands, keywords, the answers
// to the Y/N prompts and the name rules all compare through it.
#pragma once

#include <string>
#include <string_view>

namespace lorvex {

constexpr char UpperCaseLetter(char c) {
  return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

inline std::string UpperCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = UpperCaseLetter(c);
  return out;
}

// Whether the two are equal once both are upper-cased.
constexpr bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (UpperCaseLetter(a[i]) != UpperCaseLetter(b[i])) return false;
  }
  return true;
}

// Whether the text's first characters, upper-cased, are the upper-case word. Compares in place:
// every statement is tested against several keywords.
constexpr bool StartsWithUpperCased(std::string_view text, std::string_view upperWord) {
  if (text.size() < upperWord.size()) return false;
  for (size_t i = 0; i < upperWord.size(); ++i) {
    if (UpperCaseLetter(text[i]) != upperWord[i]) return false;
  }
  return true;
}

}  // namespace lorvex
