// The one number rule shared by every file and the keyboard: text to a number, the one rounding
// to a 16-bit integer, and a number as text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace lorvex {

struct GameState;

// The blanks a field's value and a number may start with.
inline bool IsLeadingBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n';
}

// Conversions; on failure the target keeps its value and the failure goes to the armed trap.
void TextToNumber(GameState& state, std::string_view text, double& target);
void RoundToInteger(GameState& state, double number, int16_t& target);

// The pure rule behind TextToNumber: failure is 0, kOverflow or kTypeMismatch.
struct ParsedNumber {
  double value = 0;
  int failure = 0;
};
ParsedNumber ParseNumber(std::string_view text);

// One leading blank for 0 and more, a minus sign otherwise; used for everything shown and for
// the score in saved games.
std::string NumberToText(int16_t number);

}  // namespace lorvex
