// The one conversion of a number's plain digits to the nearest double, for the text-to-number
// rule. Where the standard library converts doubles itself (std::from_chars) that is used; where
// it cannot (the browser build's library), strtod in the "C" locale gives the same results.
#pragma once

#include <string>

namespace lorvex {

enum class NumberBase { Decimal, Hexadecimal };

// plain is "d.de±x" (decimal) or bare hexadecimal digits. False when the value is too large or
// too small for a double (it would become infinite, or zero from non-zero digits); value is then
// left as it was.
bool PlainDigitsToDouble(const std::string& plain, NumberBase base, double& value);

// The strtod path on every build, so that it can be checked against std::from_chars. Needs the
// "C" locale for the decimal point.
bool PlainDigitsToDoubleByStrtod(const std::string& plain, NumberBase base, double& value);

}  // namespace lorvex
