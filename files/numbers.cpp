// The one number rule: text to a number, the one rounding to a 16-bit integer, and a number
// as the text that is shown and stored.
#include "files/numbers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

#include "files/number_conversion.h"
#include "state/failure_trap.h"

namespace lorvex {

namespace {

bool IsInsideBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

int HexDigitValue(char c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A type suffix directly after a number: "%" wants a whole 16-bit number, "&" a number written
// without a fraction or an exponent; "#" and "!" change nothing.
ParsedNumber WithSuffix(double value, std::string_view text, size_t at, bool fractionOrExponent) {
  ParsedNumber result{value, 0};
  if (at >= text.size()) return result;
  if (text[at] == '%' && !(value == std::floor(value) && value >= -32768.0 && value <= 32767.0)) {
    result.failure = kTypeMismatch;
  } else if (text[at] == '&' && fractionOrExponent) {
    result.failure = kTypeMismatch;
  }
  return result;
}

// Hexadecimal and octal digits, as a value rounded once, correctly.
ParsedNumber ParseRadix(std::string_view text, size_t start, int bitsPerDigit) {
  size_t end = start;
  std::string hex;
  if (bitsPerDigit == 4) {
    while (end < text.size() && HexDigitValue(text[end]) >= 0) ++end;
    hex = text.substr(start, end - start);
  } else {
    // Octal digits regrouped as hexadecimal ones: 3 bits each, then 4 at a time from the right.
    std::string bits;
    while (end < text.size() && text[end] >= '0' && text[end] <= '7') {
      const int digit = text[end++] - '0';
      for (int bit = 2; bit >= 0; --bit) bits += char('0' + ((digit >> bit) & 1));
    }
    bits.insert(0, (4 - bits.size() % 4) % 4, '0');
    for (size_t i = 0; i < bits.size(); i += 4) {
      const int nibble = (bits[i] - '0') * 8 + (bits[i + 1] - '0') * 4 + (bits[i + 2] - '0') * 2 +
                         (bits[i + 3] - '0');
      hex += "0123456789abcdef"[nibble];
    }
  }
  if (hex.empty()) return WithSuffix(0, text, end, false);
  double value = 0;
  if (!PlainDigitsToDouble(hex, NumberBase::Hexadecimal, value)) return {0, kOverflow};
  return WithSuffix(value, text, end, false);
}

// Reads decimal digits into `digits`, passing over the blanks that may stand inside a number.
void TakeDigits(std::string_view text, size_t& at, std::string& digits) {
  while (at < text.size()) {
    if (IsDigit(text[at])) {
      digits += text[at];
    } else if (!IsInsideBlank(text[at])) {
      break;
    }
    ++at;
  }
}

void TakeInsideBlanks(std::string_view text, size_t& at) {
  while (at < text.size() && IsInsideBlank(text[at])) ++at;
}

// The power of ten of the leading significant digit; only asked for a value that is beyond the
// double range, to tell an overflow from an underflow.
long long DecimalMagnitude(const std::string& whole, const std::string& fraction,
                           const std::string& exponent, bool negativeExponent) {
  long long power = 0;
  for (char c : exponent) power = std::min<long long>(power * 10 + (c - '0'), 1'000'000'000'000);
  if (negativeExponent) power = -power;
  const size_t firstWhole = whole.find_first_not_of('0');
  if (firstWhole != std::string::npos) return power + (long long)(whole.size() - firstWhole) - 1;
  const size_t firstFraction = fraction.find_first_not_of('0');
  if (firstFraction == std::string::npos) return -1;  // all zeros: nothing to overflow
  return power - (long long)firstFraction - 1;
}

}  // namespace

ParsedNumber ParseNumber(std::string_view text) {
  size_t at = 0;
  while (at < text.size() && IsLeadingBlank(text[at])) ++at;

  if (at + 1 < text.size() && text[at] == '&') {
    const char kind = text[at + 1];
    if (kind == 'H' || kind == 'h') return ParseRadix(text, at + 2, 4);
    if (kind == 'O' || kind == 'o') return ParseRadix(text, at + 2, 3);
    if (IsDigit(kind)) return ParseRadix(text, at + 1, 3);
  }

  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
    negative = text[at] == '-';
    ++at;
    TakeInsideBlanks(text, at);
  }
  std::string whole, fraction, exponent;
  TakeDigits(text, at, whole);
  bool hasPoint = false;
  if (at < text.size() && text[at] == '.') {
    hasPoint = true;
    ++at;
    TakeDigits(text, at, fraction);
  }
  if (whole.empty() && fraction.empty()) return {0, 0};  // no digit: the value is 0
  bool hasExponent = false;
  bool negativeExponent = false;
  if (at < text.size() &&
      (text[at] == 'E' || text[at] == 'e' || text[at] == 'D' || text[at] == 'd')) {
    hasExponent = true;
    ++at;
    TakeInsideBlanks(text, at);
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
      negativeExponent = text[at] == '-';
      ++at;
    }
    TakeDigits(text, at, exponent);
  }

  // The digits in one plain form, rounded once by the standard conversion, which knows no locale.
  std::string plain = negative ? "-" : "";
  plain += whole.empty() ? "0" : whole;
  plain += '.';
  plain += fraction.empty() ? "0" : fraction;
  plain += negativeExponent ? "e-" : "e";
  plain += exponent.empty() ? "0" : exponent;
  double value = 0;
  if (!PlainDigitsToDouble(plain, NumberBase::Decimal, value)) {
    if (DecimalMagnitude(whole, fraction, exponent, negativeExponent) > 0) return {0, kOverflow};
    value = negative ? -0.0 : 0.0;  // too small for a double: it is zero
  }
  return WithSuffix(value, text, at, hasPoint || hasExponent);
}

void TextToNumber(GameState& state, std::string_view text, double& target) {
  const ParsedNumber parsed = ParseNumber(text);
  if (parsed.failure != 0) return RaiseFailure(state, parsed.failure);
  target = parsed.value;
}

void RoundToInteger(GameState& state, double number, int16_t& target) {
  if (!std::isfinite(number)) return RaiseFailure(state, kOverflow);
  // The nearest whole number; exactly halfway goes to the even neighbour.
  const double below = std::floor(number);
  const double rest = number - below;
  double rounded = below + 1;
  if (rest < 0.5 || (rest == 0.5 && std::fmod(below, 2.0) == 0)) rounded = below;
  if (rounded < -32768.0 || rounded > 32767.0) return RaiseFailure(state, kOverflow);
  target = int16_t(rounded);
}

std::string NumberToText(int16_t number) {
  // One leading blank for 0 and more, a minus sign otherwise, nothing after the digits.
  char text[8];
  text[0] = number < 0 ? '-' : ' ';
  const int magnitude = number < 0 ? -int(number) : int(number);
  const auto [end, ec] = std::to_chars(text + 1, text + sizeof text, magnitude);
  (void)ec;  // six digits at most always fit
  return std::string(text, end);
}

}  // namespace lorvex
