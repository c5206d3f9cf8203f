// The field reader: collecting and trimming of text fields, the integer read, and the
// comment-skipping read with the reader trap.
#include "files/field_reader.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "files/file_channel.h"
#include "files/numbers.h"
#include "state/failure_trap.h"
#include "state/game_state.h"
#include "tests/test_support.h"

namespace lorvex {
namespace {

using namespace std::string_literals;
using testing::PrintTo;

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

// The reads that take a field where it stands in the read-ahead against the byte-by-byte
// collecting path, on files longer than the reader's 64-byte words of marks, whole and in reads
// of sizes around them: every field, where it starts, the position, the end flag and the
// failures, read by the field read and the comment-skipping read (copied and viewed) in turn,
// with a rewind; values of lengths around the reader's copy window, near the end of a read and
// after longer ones.
struct ReadRecord {
  std::string field;
  uint64_t fieldStart = 0;
  uint64_t position = 0;
  bool atEnd = false;
  long failures = 0;
  bool operator==(const ReadRecord&) const = default;
};

std::vector<ReadRecord> ReadAll(const std::string& bytes, bool inPlace, size_t chunk,
                                size_t widestVector = kWidestSearchVector) {
  Reader r(bytes);
  r.state.channels.inPlaceReads = inPlace;
  r.state.channels.readChunk = chunk;
  r.state.channels.widestSearchVector = widestVector;
  std::vector<ReadRecord> reads;
  // The comment-skipping reads go into one text kept from read to read, as the game's loops
  // read into theirs: a short value after a long one must not keep any of the long one.
  std::string kept;
  for (size_t i = 0; i <= bytes.size() && r.state.trap.failureCount == 0; ++i) {
    // Once, back to the start, keeping what was read ahead when it holds the start.
    if (i == 3) RewindKeepingReadAhead(r.state, 1);
    ReadRecord read;
    if (i % 3 == 0) {
      ReadField(r.state, 1, read.field, &read.fieldStart);
    } else if (i % 3 == 1) {
      ReadNextField(r.state, 1, kept);
      read.field = kept;
    } else {
      std::string_view viewed;
      ViewNextField(r.state, 1, viewed);
      read.field = viewed;
    }
    read.position = r.state.channels.channels[1].position;
    read.atEnd = r.state.channels.channels[1].atEnd;
    read.failures = r.state.trap.failureCount;
    reads.push_back(read);
  }
  return reads;
}

TEST(FieldReader, InPlaceReadsMatchTheCollectingPath) {
  const std::string pad(70, 'p');
  const std::vector<std::string> files = {
      "short, fields, on, one, line\r\n" + pad + "\r\n  # comment\r\n \t value \t ,x\r\n",
      std::string(63, 'a') + ",b\r\n" + std::string(64, 'c') + "\r\n" + std::string(65, 'd') + ",",
      "\"quoted, with commas\"  ,next\r\n\"" + pad + "\"x\r\n\"a\"\r\"b\"\n\"c\",\"unclosed",
      "  \t\"tabs then quote\" q\r\nlf\nalone\n\n\rcr\rnul" + std::string("\0", 1) + "x," + pad,
      "#c1\r\n#c2\r\n\"#c3\"\r\n" + pad + ",\r\n,\r\n" + std::string(130, ' ') + "\r\nend \r",
      pad + ",s," + std::string(64, 'w') + ",t,  " + std::string(62, 'v') + "  ,u\r\n" + pad,
      // Blanks about short values, each line met by every kind of read.
      "a ,  b, c ,  #d, #e,f  \r\n"
      "a ,  b, c ,  #d, #e,f  \r\n"
      "a ,  b, c ,  #d, #e,f  \r\n"
      "a ,  b, c ,  #d, #e,f  \r\n" +
          pad,
      // CR LF across the words of marks (the CR last in one, the LF first in the next), a CR
      // before one, an LF after one, a blank before one and an empty line of one.
      std::string(63, 'a') + "\r\n" + std::string(62, 'b') + "\r\r\nx \r\n\n, \r\n\r\n#\r\n" + pad +
          "\r\n"};
  for (const std::string& file : files) {
    for (const size_t chunk :
         {size_t(1), size_t(7), size_t(64), size_t(65), size_t(100), kReadChunk}) {
      SCOPED_TRACE(::testing::Message() << "chunk " << chunk << ", file " << file.substr(0, 20));
      const std::vector<ReadRecord> collected = ReadAll(file, false, chunk);
      // The stop marks made by the widest vectors the processor has, and by 16-byte ones.
      EXPECT_EQ(ReadAll(file, true, chunk), collected);
      EXPECT_EQ(ReadAll(file, true, chunk, 16), collected);
    }
  }
}

// The comment-skipping reads alone, one after another as a game's loops make them, where each
// field after the first is taken at a glance when it can be: quoted fields with more bytes after
// them than a word of marks, ended by a comma, a CR LF, a lone CR, blanks or another byte; empty,
// a comment, holding a NUL; closed at and about the end of the 64 bytes after the opening mark.
TEST(FieldReader, CommentSkippingReadsInPlaceMatchTheCollectingPath) {
  const std::string pad(70, 'p');
  const std::string file = "\"a, b\",\"c\"\r\n\"#quoted comment\"\r\n\"\",x\r\n\"" +
                           std::string(62, 'q') + "\",\"" + std::string(63, 'r') + "\",\"" +
                           std::string(64, 's') + "\"\r\n\"d\"\re\r\n\"f\"g,\"t\"  ,\"n" +
                           std::string("\0", 1) + ",ul\",h\r\n # c\r\n\"#\",\"i\"\r\n" + pad +
                           "\r\n";
  for (const bool viewed : {false, true}) {
    std::vector<ReadRecord> reads[2];
    for (const bool inPlace : {false, true}) {
      Reader r(file);
      r.state.channels.inPlaceReads = inPlace;
      std::string copied;
      std::string_view view;
      while (r.state.trap.failureCount == 0 && reads[inPlace].size() <= file.size()) {
        ReadRecord read;
        if (viewed) {
          ViewNextField(r.state, 1, view);
          read.field = view;
        } else {
          ReadNextField(r.state, 1, copied);
          read.field = copied;
        }
        read.position = r.state.channels.channels[1].position;
        read.atEnd = r.state.channels.channels[1].atEnd;
        read.failures = r.state.trap.failureCount;
        reads[inPlace].push_back(read);
      }
    }
    EXPECT_EQ(reads[true], reads[false]) << "viewed " << viewed;
  }
}

// A file read on through fills that grow (64 KiB, then twice as much each time up to the
// longest read), with quoted fields, lone LFs, NULs and CRs on and about their edges: the reads
// in place give the collecting path's fields, and the searches for the last field find it.
TEST(FieldReader, ReadsThroughGrowingFillsMatchTheCollectingPath) {
  const std::string lines[] = {
      "plain, fields, here\r\n",    "\"quoted, field\"\r\n", "lone\nlf\r\n",
      std::string("nu\0l\r\n", 6),  "cr\ralone\r\n",         "# comment\r\n",
      std::string(90, 'w') + "\r\n"};
  std::string file;
  for (size_t i = 0; file.size() < 3 * kLongestRead; ++i) file += lines[(i * 7 + i / 5) % 7];
  file += "last\r\n";
  EXPECT_EQ(ReadAll(file, true, kLongestRead), ReadAll(file, false, kLongestRead));
  for (const bool inPlace : {true, false}) {
    Reader r(file);
    r.state.channels.inPlaceReads = inPlace;
    EXPECT_TRUE(ReadOnToField(r.state, 1, "last")) << "in place " << inPlace;
    EXPECT_EQ(r.state.channels.channels[1].position, file.size());
    // The next search meets the end of the data, which rewinds channel 1; the one after it
    // finds the field again from the top.
    EXPECT_FALSE(ReadNextFieldsUntil(r.state, 1, "last")) << "in place " << inPlace;
    EXPECT_EQ(r.state.channels.channels[1].position, 0u);
    EXPECT_EQ(r.state.trap.failureCount, 1);
    EXPECT_TRUE(ReadNextFieldsUntil(r.state, 1, "last")) << "in place " << inPlace;
    EXPECT_EQ(r.state.channels.channels[1].position, file.size());
  }
}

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

// The search for a field, in place and through the collecting path, in whole and small reads:
// where it stops, what comes after it, and how a miss leaves channel 1.
TEST(FieldReader, SearchStopsAfterTheFieldOrAtTheEnd) {
  const std::string file =
      "# c\r\n@A\r\n\t\"@B\"\r\n\"@B\",x\r\n#@B\r\n @B ,after\r\n\r\nlast\r\n# tail\r\n";
  for (const bool inPlace : {true, false}) {
    for (const size_t chunk : {size_t(1), size_t(2), size_t(5), kReadChunk}) {
      SCOPED_TRACE(::testing::Message() << "in place " << inPlace << ", chunk " << chunk);
      Reader r(file);
      r.state.channels.inPlaceReads = inPlace;
      r.state.channels.readChunk = chunk;
      std::string field;
      // The quoted fields read "@B" as well: the first of them is found.
      EXPECT_TRUE(ReadOnToField(r.state, 1, "@B"));
      EXPECT_EQ(r.state.trap.armed, Trap::Reader);
      ReadField(r.state, 1, field);
      EXPECT_EQ(field, "@B");
      EXPECT_TRUE(ReadOnToField(r.state, 1, "@B"));
      ReadField(r.state, 1, field);
      EXPECT_EQ(field, "after");
      // The file ends in a comment: the end of the data rewinds channel 1.
      EXPECT_FALSE(ReadOnToField(r.state, 1, "@B"));
      EXPECT_EQ(r.state.trap.lastFailure, kInputPastEndOfFile);
      EXPECT_FALSE(AtEndOfFile(r.state, 1));
      ReadField(r.state, 1, field);
      EXPECT_EQ(field, "# c");
      EXPECT_TRUE(ReadOnToField(r.state, 1, "last"));
      EXPECT_FALSE(ReadOnToField(r.state, 1, "x"));
      EXPECT_EQ(r.state.trap.failureCount, 2);
    }
  }
  // A file that ends after a field: the test for the end stops the search with no failure.
  Reader r("a\r\nb\r\n");
  EXPECT_FALSE(ReadOnToField(r.state, 1, "c"));
  EXPECT_EQ(r.state.trap.failureCount, 0);
  EXPECT_TRUE(AtEndOfFile(r.state, 1));
}

// The searches of a loop of reads, against the loops of single reads they stand for: a comment
// is skipped by the comment-skipping search and compared by the field search, a quoted field,
// a lone LF and a NUL go through the collecting path, and the end of the data fails the read
// (the reader trap rewinds channel 1, so a second search wraps to the top). Plain lines before
// and between them take the search through whole 64-byte blocks, with the widest vectors, with
// vectors of at most 32 bytes and with the 16-byte ones.
TEST(FieldReader, SearchesOfReadLoopsMatchTheirLoops) {
  std::string plain;
  for (int i = 0; i < 8; ++i) plain += "a plain line, hi, it,\r\n";
  const std::string file = "top\r\n" + plain + "# c\r\n#hit\r\n" + plain +
                           "\"q,hit\"\r\nlo\nne\r\n" + plain + "nu\0l\r\n x , hit ,\r\n"s + plain +
                           "after\r\n"s;
  // The data ends at an end-of-data mark, which the search meets in bytes the channel has not
  // yet looked at: after a whole line, within a field, after a CR and after a wanted field;
  // what follows the mark is never found.
  const std::string marked = plain + "top\r\n" + plain;
  // Plain lines after the mark take it into the search's whole blocks.
  const std::string files[] = {file,
                               marked + "\x1A hit\r\n" + plain,
                               marked + "hi\x1At\r\nhit\r\n" + plain,
                               marked + "x,hit\r\x1A\nhit\r\n" + plain,
                               marked + " hit \r\n\x1Ahit," + plain,
                               plain + "lo\nne\r\n" + marked + "x\x1A"};
  struct Case {
    std::string wanted;
    bool skipComments;
  };
  const Case cases[] = {{"hit", true},   {"hit", false}, {"#hit", false}, {"#hit", true},
                        {"q,hit", true}, {"lone", true}, {"nul", false},  {"top", true},
                        {"", false},     {"none", true}, {"none", false}};
  for (const std::string& file : files)
    for (const Case& c : cases) {
      for (const size_t chunk : {size_t(1), size_t(3), size_t(100), kReadChunk, kLongestRead}) {
        SCOPED_TRACE(::testing::Message()
                     << "\"" << c.wanted << "\" skipping comments " << c.skipComments << ", chunk "
                     << chunk << ", file of " << file.size() << " bytes");
        // Each search twice from where the last left the channel, then the field after it.
        auto run = [&](bool searches, size_t widest) {
          Reader r(file);
          r.state.channels.readChunk = chunk;
          r.state.channels.inPlaceReads = searches;  // the loops through the collecting path
          r.state.channels.widestSearchVector = widest;
          std::vector<std::string> seen;
          for (int round = 0; round < 2; ++round) {
            bool found = false;
            if (searches) {
              found = c.skipComments ? ReadNextFieldsUntil(r.state, 1, c.wanted)
                                     : ReadFieldsUntil(r.state, 1, c.wanted);
            } else {
              for (std::string field;;) {
                const bool read =
                    c.skipComments ? ReadNextField(r.state, 1, field)
                                   : StepSucceeded(r.state, [&] { ReadField(r.state, 1, field); });
                if (!read) break;
                if (field == c.wanted) {
                  found = true;
                  break;
                }
              }
            }
            std::string next = "<none>";
            StepSucceeded(r.state, [&] { ReadField(r.state, 1, next); });
            seen.push_back(std::to_string(found) + " " + next + " " +
                           std::to_string(r.state.channels.channels[1].position) + " " +
                           std::to_string(r.state.trap.failureCount));
          }
          return seen;
        };
        const auto loops = run(false, kWidestSearchVector);
        for (const size_t widest : {size_t(64), size_t(32), size_t(16)}) {
          EXPECT_EQ(run(true, widest), loops) << "vectors of at most " << widest << " bytes";
        }
      }
    }
}
}  // namespace
}  // namespace lorvex
