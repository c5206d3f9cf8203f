// The field reader: collecting and trimming of text fields, the integer read, the comment-skipping
// read with the reader trap, and the number rule checked against the C library's conversion.
#include "console/field_reader.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "console/file_channel.h"
#include "flow/failure_trap.h"
#include "flow/game_state.h"
#include "tests/test_support.h"

namespace lorvex {
namespace {

using testing::ScratchFolder;
using testing::TestConsole;
using testing::WriteFile;

// A file on channel 1 of a game state with no trap armed: failures are recorded and the run goes
// on.
struct Reader {
  explicit Reader(const std::string& bytes) {
    WriteFile("f.txt", bytes);
    OpenChannel(state, "f.txt", 1, ChannelMode::Read);
  }
  ScratchFolder scratch;
  TestConsole console;
  GameState& state = console.state;
};

// Every field a file gives with ReadField, until the first failure, which must be 62.
std::vector<std::string> AllFields(const std::string& bytes) {
  Reader r(bytes);
  std::vector<std::string> fields;
  for (int i = 0; i < 1000 && r.state.trap.failureCount == 0; ++i) {
    std::string field = "<none>";
    ReadField(r.state, 1, field);
    if (r.state.trap.failureCount == 0) fields.push_back(field);
  }
  EXPECT_EQ(r.state.trap.lastFailure, kInputPastEndOfFile);
  return fields;
}

// ---- Text fields ------------------------------------------------------------------------------

struct FieldCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> fields;
};

class FieldSyntaxTable : public ::testing::TestWithParam<FieldCase> {};

TEST_P(FieldSyntaxTable, Fields) {
  EXPECT_EQ(AllFields(GetParam().bytes), GetParam().fields);
}

const std::string kLong(70000, 'L');  // longer than one read buffer

INSTANTIATE_TEST_SUITE_P(
    FieldReader, FieldSyntaxTable,
    ::testing::Values(
        FieldCase{"CrLfLines", "one\r\ntwo\r\n", {"one", "two"}},
        FieldCase{"CrAloneEndsAField", "one\rtwo", {"one", "two"}},
        FieldCase{"LfOnlyLinesRunTogether", "one\ntwo,three\nfour\n", {"onetwo", "threefour"}},
        FieldCase{"LfRunAndOneCrDropped", "a\n\n\r\rb", {"a", "b"}},
        FieldCase{"EmptyAndBlankLinesAreEmptyFields", "a\r\n\r\n   \r\nb", {"a", "", "", "b"}},
        FieldCase{"CommaAtLineEndGivesEmptyField", "a,\r\nb", {"a", "", "b"}},
        FieldCase{"TwoCommasEncloseEmptyField", "a,,b", {"a", "", "b"}},
        FieldCase{"TrailingCommaAtEnd", "a,", {"a"}},
        FieldCase{"QuotedKeepsCommasBlanksLineEnds", "\"x, y \r\nz\"\r\nq", {"x, y \r\nz", "q"}},
        FieldCase{"TextAfterClosingQuoteIsNextField", "\"ab\"cd,e", {"ab", "cd", "e"}},
        FieldCase{"BlanksThenCommaAfterQuoted", "\"ab\"  ,cd", {"ab", "cd"}},
        FieldCase{"BlanksThenLineEndAfterQuoted", "\"ab\"  \r\ncd", {"ab", "cd"}},
        FieldCase{"UnterminatedQuoteEndsWithData", "\"abc, d", {"abc, d"}},
        FieldCase{"EmptyQuoted", "\"\",x", {"", "x"}},
        FieldCase{"QuoteInsideUnquotedIsPlain", "ab\"c\"d,e", {"ab\"c\"d", "e"}},
        FieldCase{"LeadingBlanksTabsGoTrailingTabStays", "  \t x \t ,y  ", {"x \t", "y"}},
        FieldCase{"TabsThenQuoteTrimmedAsQuoted", "\t\"a,b\"\r\n", {"a", "b\""}},
        FieldCase{"TabsThenQuoteWholeValue", "\t\t\"a b\" c\r\nd", {"a b", "d"}},
        FieldCase{"NulDropped", std::string("a\0b,\0\"c\0d\"\0,e", 13), {"ab", "cd", "e"}},
        // A NUL is dropped only while collecting, after the field's kind has been decided.
        FieldCase{
            "NulExample", std::string("\0\"a,b\"\r\nc\n\0\rd\r\n", 14), {"a", "b\"", "c", "d"}},
        FieldCase{"NulFirstMakesTheFieldUnquoted", std::string("  \0\"a,b\"", 8), {"a", "b\""}},
        FieldCase{"NulAfterBlanksIsAnEmptyField", std::string("  \0", 3), {""}},
        FieldCase{"NulAfterLfStopsTheLineEndRun", std::string("c\n\0\rd", 5), {"c", "d"}},
        FieldCase{"NulAfterCrStopsTheLineEnd", std::string("a\r\0\n\r\nb", 7), {"a", "b"}},
        FieldCase{
            "NulAfterClosingQuoteBeginsAField", std::string("\"ab\"\0,c", 7), {"ab", "", "c"}},
        FieldCase{"HashIsPlainForTheFieldRead", "# note\r\n", {"# note"}},
        FieldCase{"Long", kLong + "\r\nend", {kLong, "end"}},
        FieldCase{"LongQuoted", "\"" + kLong + "\",end", {kLong, "end"}},
        FieldCase{"EmptyFile", "", {}}, FieldCase{"OnlyBlanks", "    ", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FieldReader, FailedReadLeavesTargetAndConsumesTheBlanks) {
  Reader r("a\r\n   ");
  std::string field;
  ReadField(r.state, 1, field);
  EXPECT_EQ(field, "a");
  EXPECT_FALSE(AtEndOfFile(r.state, 1));
  ReadField(r.state, 1, field);
  EXPECT_EQ(r.state.trap.lastFailure, kInputPastEndOfFile);
  EXPECT_EQ(field, "a");
  EXPECT_TRUE(AtEndOfFile(r.state, 1));
}

struct TrimCase {
  const char* name;
  std::string collected;
  std::string value;
  int following;
};

class TrimTable : public ::testing::TestWithParam<TrimCase> {};

TEST_P(TrimTable, ValueAndFollowing) {
  const TrimmedField trimmed = TrimField(GetParam().collected);
  EXPECT_EQ(trimmed.value, GetParam().value);
  EXPECT_EQ(trimmed.following, GetParam().following);
}

INSTANTIATE_TEST_SUITE_P(FieldReader, TrimTable,
                         ::testing::Values(TrimCase{"Empty", "", "", -1},
                                           TrimCase{"Blanks", "  abc  ", "abc", -1},
                                           TrimCase{"LeadingTabLfGo", "\t\n x\t", "x\t", -1},
                                           TrimCase{"CommaFollows", "a ,b", "a", ','},
                                           TrimCase{"QuotedThenText", "\"a b\" \t x", "a b", 'x'},
                                           TrimCase{"QuotedThenComma", "\"a,b\",c", "a,b", ','},
                                           TrimCase{"QuotedThenBlanks", " \"ab\"  ", "ab", -1},
                                           TrimCase{"QuotedUnclosed", "\"ab, ", "ab, ", -1},
                                           TrimCase{"QuoteLaterIsPlain", "a\"b\"", "a\"b\"", -1},
                                           TrimCase{"HighBytesKept", "\xb0\xff", "\xb0\xff", -1}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- The integer read -------------------------------------------------------------------------

struct IntegerCase {
  const char* name;
  std::string bytes;
  std::vector<int> results;  // a value, or -(failure number) - 100000 for a failed read
};

constexpr int Failed(int failure) {
  return -100000 - failure;
}

class IntegerFieldTable : public ::testing::TestWithParam<IntegerCase> {};

TEST_P(IntegerFieldTable, Values) {
  Reader r(GetParam().bytes);
  std::vector<int> results;
  for (size_t i = 0; i < GetParam().results.size(); ++i) {
    int16_t target = 999;
    const long before = r.state.trap.failureCount;
    ReadIntegerField(r.state, 1, target);
    if (r.state.trap.failureCount != before) {
      EXPECT_EQ(target, 999) << "a failed read leaves its target";
      results.push_back(Failed(r.state.trap.lastFailure));
    } else {
      results.push_back(target);
    }
  }
  EXPECT_EQ(results, GetParam().results);
}

INSTANTIATE_TEST_SUITE_P(
    FieldReader, IntegerFieldTable,
    ::testing::Values(
        IntegerCase{"SavedScore", " 5\r\n-3\r\n", {5, -3, Failed(kInputPastEndOfFile)}},
        IntegerCase{"HalvesToEven", "2.5,3.5,-2.5,0.5", {2, 4, -2, 0}},
        IntegerCase{"Overflow",
                    "40000,32767.5,-32768.5,7",
                    {Failed(kOverflow), Failed(kOverflow), -32768, 7}},
        IntegerCase{"LettersAndEmptyAreZero", "abc\r\n\r\n,9", {0, 0, 0, 9}},
        IntegerCase{"BlankEndsTheField", "1 2   ,3  \r\n4", {1, 2, 3, 4}},
        IntegerCase{"SignThenBlankIsTwoFields", "- 5", {0, 5}},
        IntegerCase{"QuoteIsPlain", "\"7\",8", {0, 8}},
        IntegerCase{"LineFeedsCollectedAndPassedOver", "1\n2\n3\r\n", {123}},
        IntegerCase{"TabLeads", "\t42", {42}},
        IntegerCase{"NulBeginsAField", std::string(" \0 7", 4), {0, 7}},
        IntegerCase{"NulInsideDropped",
                    std::string("1\x00"
                                "2",
                                3),
                    {12}},
        IntegerCase{"RadixAndExponent", "&H1F,&17,1D2,1e-1", {31, 15, 100, 0}},
        IntegerCase{
            "Suffixes", "12%,2.5%,5&,5.0&", {12, Failed(kTypeMismatch), 5, Failed(kTypeMismatch)}},
        IntegerCase{"OnlyBlanksFail", "   ", {Failed(kInputPastEndOfFile)}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- The comment-skipping read ----------------------------------------------------------------

TEST(FieldReader, NextFieldPassesCommentsOver) {
  Reader r("# first\r\n  #indented\r\n\"#quoted\"\r\nreal\r\n\"\"\r\n#a,#b\r\n");
  std::string field;
  EXPECT_TRUE(ReadNextField(r.state, 1, field));
  EXPECT_EQ(field, "real");
  EXPECT_TRUE(ReadNextField(r.state, 1, field));
  EXPECT_EQ(field, "") << "an empty field is not a comment";
  EXPECT_EQ(r.state.trap.armed, Trap::Reader);
  field = "stale";
  EXPECT_FALSE(ReadNextField(r.state, 1, field)) << "only comments were left";
  EXPECT_EQ(field, "");
}

TEST(FieldReader, EndOfDataUnderTheReaderTrapStartsChannelOneAgain) {
  Reader r("first\r\nsecond\r\n# trailing comment\r\n");
  std::string field;
  EXPECT_TRUE(ReadNextField(r.state, 1, field));
  EXPECT_TRUE(ReadNextField(r.state, 1, field));
  EXPECT_EQ(field, "second");
  EXPECT_FALSE(ReadNextField(r.state, 1, field));
  EXPECT_EQ(r.state.trap.lastFailure, kInputPastEndOfFile);
  EXPECT_FALSE(AtEndOfFile(r.state, 1));
  EXPECT_TRUE(ReadNextField(r.state, 1, field));
  EXPECT_EQ(field, "first");
}

TEST(FieldReader, ReaderTrapRewindsChannelOneWhicheverChannelEnded) {
  Reader r("room\r\nmore\r\n");
  WriteFile("act.vex", "#only a comment\r\n");
  OpenChannel(r.state, "act.vex", 5, ChannelMode::Read);
  std::string field;
  ReadNextField(r.state, 1, field);
  EXPECT_EQ(field, "room");
  EXPECT_FALSE(ReadNextField(r.state, 5, field));
  EXPECT_TRUE(AtEndOfFile(r.state, 5));
  EXPECT_TRUE(ReadNextField(r.state, 1, field));
  EXPECT_EQ(field, "room");
}

// ---- Numbers ----------------------------------------------------------------------------------

// Plain decimal texts of every shape, also at the edges of the double range, compared with the
// C library's conversion; the same text with blanks, TABs, CRs and LFs strewn inside reads the
// same.
TEST(Numbers, DecimalTextsAgreeWithTheCLibrary) {
  std::mt19937 random(20240611);
  auto pick = [&](int below) { return int(random() % unsigned(below)); };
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
    if (pick(2)) text += "." + digits(pick(4) == 0 ? 30 : 6);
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
    errno = 0;
    const double expected = std::strtod(cText.c_str(), nullptr);
    const bool overflow = errno == ERANGE && std::isinf(expected);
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
        EXPECT_EQ(std::signbit(parsed.value), std::signbit(expected)) << given;
      }
    }
  }
}

struct NumberCase {
  const char* text;
  double value;
  int failure;
};

class NumberRuleTable : public ::testing::TestWithParam<NumberCase> {};

TEST_P(NumberRuleTable, Parse) {
  const ParsedNumber parsed = ParseNumber(GetParam().text);
  EXPECT_EQ(parsed.failure, GetParam().failure);
  if (GetParam().failure == 0) {
    EXPECT_EQ(parsed.value, GetParam().value);
  }
}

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

TEST(Numbers, LongRadixNumbers) {
  EXPECT_EQ(ParseNumber("&H" + std::string(255, 'F')).failure, 0);
  EXPECT_EQ(ParseNumber("&H" + std::string(257, 'F')).failure, kOverflow);
  EXPECT_EQ(ParseNumber("&O" + std::string(400, '7')).failure, kOverflow);
  // 2^63 exactly, from octal and from hexadecimal.
  EXPECT_EQ(ParseNumber("&O1" + std::string(21, '0')).value, std::ldexp(1.0, 63));
  EXPECT_EQ(ParseNumber("&H8" + std::string(15, '0')).value, std::ldexp(1.0, 63));
}

struct RoundCase {
  double number;
  int result;  // or Failed(failure)
};

class RoundTable : public ::testing::TestWithParam<RoundCase> {};

TEST_P(RoundTable, To16Bits) {
  TestConsole console;
  int16_t target = 999;
  const long before = console.state.trap.failureCount;
  RoundToInteger(console.state, GetParam().number, target);
  if (console.state.trap.failureCount != before) {
    EXPECT_EQ(target, 999);
    EXPECT_EQ(Failed(console.state.trap.lastFailure), GetParam().result);
  } else {
    EXPECT_EQ(target, GetParam().result);
  }
}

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
  TextToNumber(console.state, "2.5%", target);
  EXPECT_EQ(console.state.trap.lastFailure, kTypeMismatch);
  TextToNumber(console.state, "1e999", target);
  EXPECT_EQ(console.state.trap.lastFailure, kOverflow);
  EXPECT_EQ(console.state.trap.failureCount, 2);
  EXPECT_EQ(target, -125);
}

}  // namespace
}  // namespace lorvex
