// The strtod path of the number conversion (the browser build's) against std::from_chars.
#include "files/number_conversion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

namespace lorvex {
namespace {

// Both results start at -1 and are compared even when out of range, so the two paths must also
// agree on what they leave in the result then. The sign is checked apart because -0.0 equals 0.0.
void ExpectSameConversion(const std::string& plain, NumberBase base) {
  double byLibrary = -1, byStrtod = -1;
  const bool libraryInRange = PlainDigitsToDouble(plain, base, byLibrary);
  const bool strtodInRange = PlainDigitsToDoubleByStrtod(plain, base, byStrtod);
  ASSERT_EQ(libraryInRange, strtodInRange) << plain;
  EXPECT_EQ(byLibrary, byStrtod) << plain;
  EXPECT_EQ(std::signbit(byLibrary), std::signbit(byStrtod)) << plain;
}

TEST(NumberConversion, EdgesAgree) {
  // 1.8e308 is just above the largest double. The two 2.47e-324 texts lie either side of half the
  // smallest subnormal, so one rounds to zero and the other up. 9007199254740993 is 2^53 + 1, a
  // tie that goes to the even neighbour.
  for (const char* plain :
       {"0.0e0", "-0.0e0", "1.5e0", "0.1e0", "2.5e-1", "1.0e308", "1.8e308", "1.0e309", "1.0e-310",
        "4.0e-324", "2.0e-324", "2.4703282292062327e-324", "2.4703282292062328e-324", "1.0e-400",
        "-1.0e-400", "1.0e99999999999999999999", "0.0e99999999999999999999", "9007199254740993.0e0",
        "0.000000001e-999999999999"})
    ExpectSameConversion(plain, NumberBase::Decimal);
  // 255 digits of f make 1020 bits, which fit below 2^1024; 257 make 1028 and overflow.
  for (const std::string& plain :
       {std::string("0"), std::string("1f"), std::string("fffffffffffff8"),
        std::string("20000000000001"), std::string(255, 'f'), std::string(257, 'f')})
    ExpectSameConversion(plain, NumberBase::Hexadecimal);
}

TEST(NumberConversion, RandomDigitsAgree) {
  std::mt19937 random(14);
  const auto pick = [&](int n) { return int(random() % unsigned(n)); };
  for (int round = 0; round < 20000; ++round) {
    std::string plain = pick(2) ? "-" : "";
    for (int i = pick(25); i >= 0; --i) plain += char('0' + pick(10));
    plain += '.';
    for (int i = pick(25); i >= 0; --i) plain += char('0' + pick(10));
    plain += pick(2) ? "e-" : "e";
    // One exponent in four may reach 399, enough to overflow or underflow.
    plain += std::to_string(pick(4) == 0 ? pick(400) : pick(30));
    ExpectSameConversion(plain, NumberBase::Decimal);
    std::string hex;
    for (int i = pick(40); i >= 0; --i) hex += "0123456789abcdef"[pick(16)];
    ExpectSameConversion(hex, NumberBase::Hexadecimal);
  }
}

}  // namespace
}  // namespace lorvex
