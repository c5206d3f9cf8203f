// The number rule: decimal texts checked against the C library's conversion, the radix forms and
// suffixes, the one rounding to 16 bits, and a number as text.
#include "files/numbers.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "state/failure_trap.h"
#include "state/game_state.h"
#include "tests/test_support.h"

namespace lorvex {
namespace {

using testing::TestConsole;

// Puts a failure code outside the 16-bit range, so that one int can hold either a rounded number
// or a failure: code 6 becomes -100006, which no int16_t can equal.
constexpr int Failed(int failure) {
  return -100000 - failure;
}

// Plain decimal texts of every shape, also at the edges of the double range, compared with the
// C library's conversion; the same text with blanks, TABs, CRs and LFs strewn inside reads the
// same.
TEST(Numbers, DecimalTextsAgreeWithTheCLibrary) {
  std::mt19937 random(20240611);
  auto pick = [&](int below) { return int(random() % unsigned(below)); };
  // Gives from none to the stated number of digits. Texts such as "", "-" or "." therefore occur
  // too, and for these strtod converts nothing and returns a plain zero.
  auto digits = [&](int most) {
    std::string out;
    for (int i = pick(most + 1); i > 0; --i) out += char('0' + pick(10));
    return out;
  };
  const char* inside[] = {" ", "\t", "\r", "\n", "  "};
  for (int n = 0; n < 20000; ++n) {
    std::string text;
    if (pick(3) == 0) text += pick(2) ? "-" : "+";
    text += digits(pick(4) == 0 ? 40 : 8);
    if (pick(2)) text.append(".").append(digits(pick(4) == 0 ? 30 : 6));
    // The C library knows no D as an exponent mark, so its copy gets "e" whichever mark was
    // picked: "1D5" is checked against "1e5".
    std::string cText = text;
    if (pick(2)) {
      const char* mark[] = {"E", "e", "D", "d"};
      const int which = pick(4);
      std::string exponent;
      if (pick(2)) exponent += pick(2) ? "-" : "+";
      exponent += std::to_string(pick(5) == 0 ? pick(700) : pick(40));
      text += mark[which] + exponent;
      cText += "e" + exponent;
    }
    // strtod sets errno on a range error but does not clear it on success, so an old ERANGE would
    // otherwise be taken for this text's.
    errno = 0;
    const double expected = std::strtod(cText.c_str(), nullptr);
    // ERANGE may also report underflow, so the infinity is what tells an overflow. A text that
    // underflows must parse without failure to the same tiny value or zero.
    const bool overflow = errno == ERANGE && std::isinf(expected);
    // The first character stays in front and blanks go in only before later ones, so this text has
    // none at either end. An empty text stays empty.
    std::string strewn = text.substr(0, 1);
    for (size_t i = 1; i < text.size(); ++i) {
      if (pick(4) == 0) strewn += inside[pick(5)];
      strewn += text[i];
    }
    for (const std::string& given : {text, strewn}) {
      const ParsedNumber parsed = ParseNumber(given);
      if (overflow) {
        EXPECT_EQ(parsed.failure, kOverflow) << given;
      } else {
        EXPECT_EQ(parsed.failure, 0) << given;
        EXPECT_EQ(parsed.value, expected) << given;
        // Equality cannot tell -0.0 from 0.0, and a text such as "-0" has to keep its sign.
        EXPECT_EQ(std::signbit(parsed.value), std::signbit(expected)) << given;
      }
    }
  }
}

struct NumberCase {
  const char* text;
  // Not looked at when a failure is expected.
  double value;
  int failure;
};

// Found by GoogleTest through the argument's type; without it a failing case would be shown as raw
// bytes.
void PrintTo(const NumberCase& c, std::ostream* out) {
  *out << '"' << c.text << '"';
}

class NumberRuleTable : public ::testing::TestWithParam<NumberCase> {};

TEST_P(NumberRuleTable, Parse) {
  const ParsedNumber parsed = ParseNumber(GetParam().text);
  EXPECT_EQ(parsed.failure, GetParam().failure);
  if (GetParam().failure == 0) {
    EXPECT_EQ(parsed.value, GetParam().value);
  }
}

// Blanks are dropped inside decimals ("1 2" is 12) but end a radix number ("&H 1" is 0). Reading
// stops at the first character that does not fit, so "&18", octal without a letter, gives 1. The
// suffix "%" asks for a whole value within 16 bits, however written: "1e3%" passes, "&HFFFF%" is
// 65535 and fails. The suffix "&" refuses a point or an exponent even when the value is whole, as
// in "5.0&".
INSTANTIATE_TEST_SUITE_P(
    Numbers, NumberRuleTable,
    ::testing::Values(
        NumberCase{"", 0, 0}, NumberCase{"abc", 0, 0}, NumberCase{"12abc", 12, 0},
        NumberCase{" \t\n 7", 7, 0}, NumberCase{"1 2", 12, 0}, NumberCase{"- 5", -5, 0},
        NumberCase{"1.2.3", 1.2, 0}, NumberCase{"--5", 0, 0}, NumberCase{"1,000", 1, 0},
        NumberCase{".5", 0.5, 0}, NumberCase{"5.", 5, 0}, NumberCase{"1e", 1, 0},
        NumberCase{"1D2", 100, 0}, NumberCase{"2.5d-1", 0.25, 0}, NumberCase{"1 E 3", 1000, 0},
        NumberCase{"&H1F", 31, 0}, NumberCase{"&hff", 255, 0}, NumberCase{"&HFFFF", 65535, 0},
        NumberCase{"&O17", 15, 0}, NumberCase{"&o777", 511, 0}, NumberCase{"&17", 15, 0},
        NumberCase{"&18", 1, 0}, NumberCase{"&H 1", 0, 0}, NumberCase{"&HG", 0, 0},
        NumberCase{"&x5", 0, 0}, NumberCase{"&", 0, 0}, NumberCase{"  &H10", 16, 0},
        NumberCase{"5#", 5, 0}, NumberCase{"5.5!", 5.5, 0}, NumberCase{"5%", 5, 0},
        NumberCase{"-32768%", -32768, 0}, NumberCase{"2.0%", 2, 0}, NumberCase{"1e3%", 1000, 0},
        NumberCase{"5.5%", 0, kTypeMismatch}, NumberCase{"32768%", 0, kTypeMismatch},
        NumberCase{"&HFFFF%", 0, kTypeMismatch}, NumberCase{"5&", 5, 0}, NumberCase{"&H5&", 5, 0},
        NumberCase{"5.0&", 0, kTypeMismatch}, NumberCase{"1e2&", 0, kTypeMismatch},
        NumberCase{"1e309", 0, kOverflow}, NumberCase{"-1D309", 0, kOverflow},
        NumberCase{"1e-400", 0, 0}, NumberCase{"0e99999999999999999999", 0, 0},
        NumberCase{"1e99999999999999999999", 0, kOverflow},
        NumberCase{"0.000000001e-999999999999", 0, 0}));

// A double ends just below 2^1024. 255 hexadecimal digits F take 1020 bits and fit, 257 take 1028
// and overflow, as do 400 octal sevens with 1200 bits.
TEST(Numbers, LongRadixNumbers) {
  EXPECT_EQ(ParseNumber("&H" + std::string(255, 'F')).failure, 0);
  EXPECT_EQ(ParseNumber("&H" + std::string(257, 'F')).failure, kOverflow);
  EXPECT_EQ(ParseNumber("&O" + std::string(400, '7')).failure, kOverflow);
  // 2^63 exactly, from octal and from hexadecimal.
  EXPECT_EQ(ParseNumber("&O1" + std::string(21, '0')).value, std::ldexp(1.0, 63));
  // 8 times 16^15 is 2^3 times 2^60; the octal text above is 8^21, the same number.
  EXPECT_EQ(ParseNumber("&H8" + std::string(15, '0')).value, std::ldexp(1.0, 63));
}

struct RoundCase {
  double number;
  int result;  // or Failed(failure)
};

void PrintTo(const RoundCase& c, std::ostream* out) {
  *out << c.number;
}

class RoundTable : public ::testing::TestWithParam<RoundCase> {};

TEST_P(RoundTable, To16Bits) {
  TestConsole console;
  // No case expects 999, so finding it afterwards shows that the target was left alone.
  int16_t target = 999;
  const long before = console.state.trap.failureCount;
  RoundToInteger(console.state, GetParam().number, target);
  // The branch follows what happened, not what the case expects, so an unexpected failure or
  // success still ends in a mismatch.
  if (console.state.trap.failureCount != before) {
    EXPECT_EQ(target, 999);
    EXPECT_EQ(Failed(console.state.trap.lastFailure), GetParam().result);
  } else {
    EXPECT_EQ(target, GetParam().result);
  }
}

// Ties go to the even neighbour: 2.5 gives 2 and 3.5 gives 4. The range is checked on the rounded
// number, so 32767.5 becomes 32768 and overflows, while -32768.5 becomes -32768 and fits. Infinity
// and NaN count as overflow.
INSTANTIATE_TEST_SUITE_P(
    Numbers, RoundTable,
    ::testing::Values(RoundCase{2.5, 2}, RoundCase{3.5, 4}, RoundCase{-2.5, -2},
                      RoundCase{-3.5, -4}, RoundCase{0.5, 0}, RoundCase{-0.5, 0}, RoundCase{1.5, 2},
                      RoundCase{2.4999999, 2}, RoundCase{2.5000001, 3}, RoundCase{-7.2, -7},
                      RoundCase{32767.4, 32767}, RoundCase{32767.5, Failed(kOverflow)},
                      RoundCase{-32768.5, -32768}, RoundCase{-32768.6, Failed(kOverflow)},
                      RoundCase{40000, Failed(kOverflow)},
                      RoundCase{std::numeric_limits<double>::infinity(), Failed(kOverflow)},
                      RoundCase{std::numeric_limits<double>::quiet_NaN(), Failed(kOverflow)}));

TEST(Numbers, TextToNumberRaisesAndLeavesTarget) {
  TestConsole console;
  double target = 1.25;
  TextToNumber(console.state, " -12.5e1", target);
  EXPECT_EQ(target, -125);
  // "%" refuses the fraction; the target keeps the -125 of the successful call before it.
  TextToNumber(console.state, "2.5%", target);
  EXPECT_EQ(console.state.trap.lastFailure, kTypeMismatch);
  TextToNumber(console.state, "1e999", target);
  EXPECT_EQ(console.state.trap.lastFailure, kOverflow);
  EXPECT_EQ(console.state.trap.failureCount, 2);
  // Still the last good value after two failures of different kinds.
  EXPECT_EQ(target, -125);
}

TEST(Numbers, NumberToText) {
  struct Case {
    int16_t number;
    const char* text;
  };
  // A number that is not negative has a blank where the minus sign would stand. -32768 is included
  // because its positive counterpart does not fit in 16 bits.
  for (Case c : {Case{0, " 0"}, Case{100, " 100"}, Case{-5, "-5"}, Case{32767, " 32767"},
                 Case{-32768, "-32768"}, Case{7, " 7"}})
    EXPECT_EQ(NumberToText(c.number), c.text);
}

}  // namespace
}  // namespace lorvex
