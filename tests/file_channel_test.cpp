// File channels: the end-of-file test, the end-of-data mark, buffering, the failure number of
// each channel error, and every host call of a step failing in turn.
#include "files/file_channel.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "files/field_reader.h"
#include "host/file_system.h"
#include "state/failure_trap.h"
#include "state/game_state.h"
#include "tests/test_support.h"

namespace lorvex {
namespace {

using testing::PrintTo;

namespace fs = std::filesystem;
using testing::ChannelBench;
using testing::OpenDescriptors;
using testing::ReadFile;
using testing::ScratchFolder;
using testing::TestConsole;
using testing::WriteFile;

// ---- End of file and the end-of-data mark -----------------------------------------------------

struct EndCase {
  // Also the suffix of the generated test name, so it must be unique in the table and use just
  // letters, digits and underscores; googletest rejects blanks and dashes.
  const char* name;
  std::string bytes;
  std::vector<std::string> fieldsFirst;  // read with ReadField before the test
  bool atEnd;
  int nextReadFailure;  // what a further ReadField raises (0: it gives nextField)
  // Compared when nextReadFailure is 0; in the failing cases the table leaves it empty and it is
  // ignored.
  std::string nextField;
};

// Adds no members: a test builds its own ChannelBench, so no channel or file state passes from one
// case to the next.
class EndOfFileTable : public ::testing::TestWithParam<EndCase> {};

// Brings the channel to the place under test, asks for the end twice, then reads once more. The
// end test and that read are checked apart because they can disagree: with only blanks left the
// test says false, yet the read raises kInputPastEndOfFile.
TEST_P(EndOfFileTable, TestThenNextRead) {
  const EndCase& c = GetParam();
  ChannelBench b;
  WriteFile("f.txt", c.bytes);
  OpenChannel(b.state, "f.txt", 1, ChannelMode::Read);
  for (const std::string& expected : c.fieldsFirst) EXPECT_EQ(b.Field(1), expected);
  EXPECT_EQ(AtEndOfFile(b.state, 1), c.atEnd);
  EXPECT_EQ(AtEndOfFile(b.state, 1), c.atEnd) << "the test consumes nothing";
  // A marker that no case expects as a field. If it is still there after a raised failure,
  // ReadField left its output argument alone.
  std::string next = "<none>";
  EXPECT_EQ(b.FailureOf([&] { ReadField(b.state, 1, next); }), c.nextReadFailure);
  EXPECT_EQ(next, c.nextReadFailure == 0 ? c.nextField : "<none>");
  // The end must be stable: after a failed read the end test gives true even where it gave false
  // before, as in OnlyBlanksRemain, and a second read raises the same number again.
  if (c.nextReadFailure == kInputPastEndOfFile) {
    EXPECT_TRUE(AtEndOfFile(b.state, 1)) << "a read past the end leaves the channel at its end";
    EXPECT_EQ(b.FailureOf([&] { ReadField(b.state, 1, next); }), kInputPastEndOfFile);
  }
}

// The line end after a field is consumed with it. So "one\r\n" is at its end after "one", while
// "one\r\n\r\n" still holds an empty line that reads as "". The mark is byte 0x1A, and what
// follows it must never show up as data, even inside open quotes. "on\x1A" and "e\r\n" are
// separate literals because a hex escape would take the e as a further digit. In the long cases
// the mark sits at offset 64 (62 + 2), 103 (100 + 3) and 70.
INSTANTIATE_TEST_SUITE_P(
    Channel, EndOfFileTable,
    ::testing::Values(
        EndCase{"EmptyFile", "", {}, true, kInputPastEndOfFile, ""},
        EndCase{"LastFieldWithoutLineEnd",
                "one\r\nlast",
                {"one", "last"},
                true,
                kInputPastEndOfFile,
                ""},
        EndCase{"LastLineEndConsumedWithField", "one\r\n", {"one"}, true, kInputPastEndOfFile, ""},
        EndCase{"EmptyLineRemains", "one\r\n\r\n", {"one"}, false, 0, ""},
        EndCase{"OnlyBlanksRemain", "one\r\n   ", {"one"}, false, kInputPastEndOfFile, ""},
        EndCase{"CommentRemains", "one\r\n# note\r\n", {"one"}, false, 0, "# note"},
        EndCase{"MarkInTheMiddleEndsData",
                "one\r\n\x1Atwo\r\n",
                {"one"},
                true,
                kInputPastEndOfFile,
                ""},
        EndCase{"MarkEndsAnUnfinishedField",
                "on\x1A"
                "e\r\n",
                {"on"},
                true,
                kInputPastEndOfFile,
                ""},
        EndCase{"MarkAsFirstByte", "\x1A\r\nx", {}, true, kInputPastEndOfFile, ""},
        EndCase{"MarkInsideQuotesEndsData", "\"a\x1A\"b", {"a"}, true, kInputPastEndOfFile, ""},
        // A read looks at its first bytes for the mark at once and at the rest as they are
        // reached: marks just after them, further on and within a long field.
        EndCase{"MarkJustAfterTheFirstBytes",
                std::string(62, 'p') + "\r\n\x1A" + "x\r\n",
                {std::string(62, 'p')},
                true,
                kInputPastEndOfFile,
                ""},
        EndCase{"MarkFurtherOn",
                std::string(100, 'p') + "\r\n,\x1A" + "two\r\n",
                {std::string(100, 'p'), ""},
                true,
                kInputPastEndOfFile,
                ""},
        EndCase{"MarkEndsALongField",
                std::string(70, 'p') + "\x1A" + "more\r\n",
                {std::string(70, 'p')},
                true,
                kInputPastEndOfFile,
                ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The first content is read past its end on purpose, so the rewind has to clear both the end state
// and the bytes read ahead. The new content is longer, 12 bytes against 5: a length remembered
// from the first pass would cut it to "new,l" and the second field would come out wrong.
TEST(Channel, RewindReadsTheFileAsItIsNow) {
  ChannelBench b;
  WriteFile("f.txt", "old\r\n");
  OpenChannel(b.state, "f.txt", 1, ChannelMode::Read);
  EXPECT_EQ(b.Field(1), "old");
  EXPECT_EQ(b.FailureOf([&] { b.Field(1); }), kInputPastEndOfFile);
  WriteFile("f.txt", "new,longer\r\n");
  RewindChannel(b.state, 1);
  EXPECT_FALSE(AtEndOfFile(b.state, 1));
  EXPECT_EQ(b.Field(1), "new");
  EXPECT_EQ(b.Field(1), "longer");
  EXPECT_TRUE(AtEndOfFile(b.state, 1));
}

TEST(Channel, AppendOverwritesAMarkAmongTheLastBytes) {
  ChannelBench b;
  WriteFile("trailing.txt", "a\r\n\x1A");
  WriteFile("early.txt", "a\x1A" + std::string(200, 'y'));
  WriteFile("plain.txt", "a\r\n");
  // The three files take turns on channel 2, so the close at the end of a round is needed: opening
  // a channel that is still open raises kFileAlreadyOpen.
  for (const char* name : {"trailing.txt", "early.txt", "plain.txt"}) {
    OpenChannel(b.state, name, 2, ChannelMode::Append);
    WriteLine(b.state, 2, "b");
    CloseChannel(b.state, 2);
  }
  EXPECT_EQ(ReadFile("trailing.txt"), "a\r\nb\r\n");
  // A mark more than 128 bytes before the end is left; the new line goes at the end.
  EXPECT_EQ(ReadFile("early.txt"), "a\x1A" + std::string(200, 'y') + "b\r\n");
  EXPECT_EQ(ReadFile("plain.txt"), "a\r\nb\r\n");
  EXPECT_EQ(b.state.trap.failureCount, 0);
}

TEST(Channel, WriteLineWritesBytesUnchangedWithCrLf) {
  ChannelBench b;
  OpenChannel(b.state, "out.txt", 3, ChannelMode::Write);
  WriteLine(b.state, 3, " 5");
  // The length 4 is given because the text holds a zero byte; built from the bare literal, the
  // string would stop after the mark and lose the z.
  WriteLine(b.state, 3, std::string("a\x1A\0z", 4));
  WriteLine(b.state, 3, "");
  CloseChannel(b.state, 3);
  // 12 bytes in all: " 5" with its line end is 4, the four raw bytes with theirs are 6, and the
  // empty line is 2. The length is passed here too because of the zero byte.
  EXPECT_EQ(ReadFile("out.txt"), std::string(" 5\r\na\x1A\0z\r\n\r\n", 12));
}

// Opening for writing and closing at once must leave an empty file, even though no line was
// written. The second half shows that ReadField is not the inverse of WriteLine: blanks around a
// field are dropped and a comma splits a line, so two written lines come back as three fields.
TEST(Channel, WriteOpenEmptiesAndWrittenLinesReadBack) {
  ChannelBench b;
  WriteFile("f.txt", "old content\r\n");
  OpenChannel(b.state, "f.txt", 3, ChannelMode::Write);
  CloseChannel(b.state, 3);
  EXPECT_EQ(ReadFile("f.txt"), "");
  OpenChannel(b.state, "f.txt", 3, ChannelMode::Write);
  WriteLine(b.state, 3, "  lead and trail  ");
  WriteLine(b.state, 3, "two, fields");
  CloseChannel(b.state, 3);
  OpenChannel(b.state, "f.txt", 2, ChannelMode::Read);
  EXPECT_EQ(b.Field(2), "lead and trail");
  EXPECT_EQ(b.Field(2), "two");
  EXPECT_EQ(b.Field(2), "fields");
  EXPECT_TRUE(AtEndOfFile(b.state, 2));
}

// Output can sit in memory until SyncChannel or CloseChannel, so code that looks at the file by
// another route must sync or close first. The test reads the file after each of the two.
TEST(Channel, OutputIsBufferedUntilSyncOrClose) {
  ChannelBench b;
  OpenChannel(b.state, "out.txt", 3, ChannelMode::Write);
  const long before = b.HostCalls();
  for (int i = 0; i < 2000; ++i) WriteLine(b.state, 3, "line " + std::to_string(i));
  // The 2000 lines come to 20890 bytes. Two host calls are allowed so that the buffer may be
  // written out on the way; a call per line would make 2000.
  EXPECT_LE(b.HostCalls() - before, 2) << "lines are collected, not written one by one";
  SyncChannel(b.state, 3);
  const auto synced = ReadFile("out.txt");
  ASSERT_TRUE(synced);
  EXPECT_EQ(synced->substr(0, 8), "line 0\r\n");
  EXPECT_EQ(synced->substr(synced->size() - 11), "line 1999\r\n");
  WriteLine(b.state, 3, "after sync");
  CloseChannel(b.state, 3);
  // "after sync" is 10 bytes plus 2 for the line end. Exactly 12 more than the synced size shows
  // that the close wrote the new line and did not write the earlier ones a second time.
  EXPECT_EQ(ReadFile("out.txt")->size(), synced->size() + 12);
  EXPECT_EQ(b.state.trap.failureCount, 0);
}

// The file holds 228890 bytes in 20000 fields, and the whole pass over it may cost at most 10 host
// calls, end tests included.
TEST(Channel, ReadingGoesThroughABuffer) {
  ChannelBench b;
  std::string bytes;
  for (int i = 0; i < 20000; ++i) bytes += "field" + std::to_string(i) + "\r\n";
  WriteFile("big.txt", bytes);
  OpenChannel(b.state, "big.txt", 1, ChannelMode::Read);
  const long before = b.HostCalls();
  std::string field;
  int count = 0;
  // The bound of 30000 stops the loop if the end is never reported; the count below then fails
  // instead of the test hanging.
  while (!AtEndOfFile(b.state, 1) && count < 30000) {
    ReadField(b.state, 1, field);
    ++count;
  }
  EXPECT_EQ(count, 20000);
  EXPECT_EQ(field, "field19999");
  EXPECT_LE(b.HostCalls() - before, 10);
  // Rewinding after the end was reached and closing right after one field leaves a part-used
  // buffer behind at the close, which must be dropped and not written to the file.
  RewindChannel(b.state, 1);
  ReadField(b.state, 1, field);
  CloseChannel(b.state, 1);
  EXPECT_EQ(field, "field0");
  EXPECT_EQ(b.state.trap.failureCount, 0);
  EXPECT_EQ(ReadFile("big.txt"), bytes) << "what was read ahead is never written back";
}

// A file is read with one host read: the end is learned from the read, also after a rewind.
// The room entry's rewind reads nothing again while nothing can have changed the file, and
// reads the file as it is now after a write or a prompt.
TEST(Channel, ReadsLearnTheEndFromTheReadAndKeepTheRoomEntrysReadAhead) {
  ChannelBench b;
  WriteFile("room.rm", "a,b\r\n");
  const long beforeOpen = b.HostCalls();
  OpenChannel(b.state, "room.rm", 1, ChannelMode::Read);
  // Counted after the open, so the cost of finding and opening the file stays out of the read
  // counts below, which are totals since this point: 1, still 1, then 2.
  const long opened = b.HostCalls();
  EXPECT_EQ(b.Field(1), "a");
  EXPECT_EQ(b.Field(1), "b");
  EXPECT_TRUE(AtEndOfFile(b.state, 1));
  EXPECT_EQ(b.HostCalls() - opened, 1) << "one read, no size asked for";
  EXPECT_GT(opened - beforeOpen, 0);

  // Channel 1 has reached its end by now. This rewind starts again at the first field from the
  // bytes already held, which is why the total stays at 1.
  RewindKeepingReadAhead(b.state, 1);
  EXPECT_EQ(b.Field(1), "a");
  EXPECT_EQ(b.HostCalls() - opened, 1) << "nothing read again";

  RewindChannel(b.state, 1);
  EXPECT_EQ(b.Field(1), "a");
  EXPECT_EQ(b.HostCalls() - opened, 2) << "a plain rewind reads the file again, with one read";

  // Two ways for the bytes held to become out of date: a write through another channel, even to a
  // different file, and an explicit ForgetReadAhead. After either one, the keeping rewind has to
  // read the host file again.
  for (const std::function<void()>& change : std::initializer_list<std::function<void()>>{
           [&] {
             OpenChannel(b.state, "other.txt", 3, ChannelMode::Write);
             WriteLine(b.state, 3, "x");
             CloseChannel(b.state, 3);
           },
           [&] { ForgetReadAhead(b.state); }}) {
    // The plain rewind and the read load the current "a,b" into the buffer, so each round starts
    // with bytes that change() must make invalid.
    RewindChannel(b.state, 1);
    EXPECT_EQ(b.Field(1), "a");
    // Written behind the channel's back. Channel 1 still holds "a,b", so reading "new" below
    // proves that change() caused a fresh read.
    WriteFile("room.rm", "new\r\n");
    change();
    RewindKeepingReadAhead(b.state, 1);
    EXPECT_EQ(b.Field(1), "new");
    // Puts the first content back for the next round, which again expects "a" as its first field.
    WriteFile("room.rm", "a,b\r\n");
  }
  EXPECT_EQ(b.state.trap.failureCount, 0);
}

// The target is named in lower case while the file on disk is Game/INV.VEX. The new content must
// land under the name already on disk; a second file differing only in case would make later
// lookups ambiguous.
TEST(Channel, ReplaceFileSwapsInTheNewContent) {
  ChannelBench b;
  WriteFile("Game/INV.VEX", "old\r\n");
  WriteFile("tmpinv", "new\r\n");
  b.state.gameFolder = "game";
  ReplaceFile(b.state, "tmpinv", "./game/inv.vex");
  EXPECT_EQ(b.state.trap.failureCount, 0);
  EXPECT_EQ(ReadFile("Game/INV.VEX"), "new\r\n") << "the file found under any case is replaced";
  EXPECT_FALSE(fs::exists("tmpinv"));
  EXPECT_FALSE(fs::exists("Game/inv.vex"));
  // The first swap moved tmpinv away, so the source is missing now, and that is what raises the
  // number; the target still exists.
  EXPECT_EQ(b.FailureOf([&] { ReplaceFile(b.state, "tmpinv", "./game/inv.vex"); }), kFileNotFound);
  OpenChannel(b.state, "./game/inv.vex", 2, ChannelMode::Read);
  // The source is made again so that the failure can come only from the target being open on
  // channel 2. The old content must survive the refused swap.
  WriteFile("tmpinv", "x");
  EXPECT_EQ(b.FailureOf([&] { ReplaceFile(b.state, "tmpinv", "./game/inv.vex"); }),
            kFileAlreadyOpen);
  EXPECT_EQ(ReadFile("Game/INV.VEX"), "new\r\n");
}

// Uses channel 1 and 255, the highest number accepted, so a loop that stops one short is noticed.
// The line on 255 is neither synced nor closed by hand: CloseAllChannels has to write it out
// before it frees the channel.
TEST(Channel, CloseAllChannelsWritesAndFrees) {
  ChannelBench b;
  WriteFile("in.txt", "x");
  OpenChannel(b.state, "in.txt", 1, ChannelMode::Read);
  OpenChannel(b.state, "out.txt", 255, ChannelMode::Write);
  WriteLine(b.state, 255, "kept");
  CloseAllChannels(b.state);
  EXPECT_FALSE(IsChannelOpen(b.state, 1));
  EXPECT_FALSE(IsChannelOpen(b.state, 255));
  EXPECT_EQ(ReadFile("out.txt"), "kept\r\n");
}

// ---- Failure numbers --------------------------------------------------------------------------

struct FailureCase {
  const char* name;
  // May be null for a step that needs no more than the files the test makes itself.
  std::function<void(ChannelBench&)> setUp;
  std::function<void(ChannelBench&)> step;
  // The number the step must raise, or 0 where it has to pass without a failure.
  int failure;
};

class ChannelFailureTable : public ::testing::TestWithParam<FailureCase> {};

// Makes f.txt, g.txt and an empty folder before the case's own setup. The setup runs outside
// FailureOf, so the number compared is the one the step itself raised.
TEST_P(ChannelFailureTable, RaisesItsNumber) {
  const FailureCase& c = GetParam();
  ChannelBench b;
  WriteFile("f.txt", "first\r\nsecond\r\n");
  WriteFile("g.txt", "other\r\n");
  fs::create_directories("folder");
  // Calling an empty std::function throws, hence the test for a case without setup.
  if (c.setUp) c.setUp(b);
  EXPECT_EQ(b.FailureOf([&] { c.step(b); }), c.failure);
}

// Short form for cases that differ just in channel and mode. Since it always takes f.txt, two
// calls on different channels give the conflicts of one file opened twice.
void OpenF(ChannelBench& b, int channel, ChannelMode mode) {
  OpenChannel(b.state, "f.txt", channel, mode);
}

// Similar mistakes raise different numbers, and callers may depend on which. Opening in a missing
// folder gives kPathNotFound, but deleting there gives kFileNotFound. Reading from a write or
// append channel gives kInputPastEndOfFile, while the end test on it gives kBadFileMode. Renaming
// f.txt to G.txt collides with g.txt because case does not count, and a new name that is open on a
// channel raises kFileAlreadyOpen rather than kFileAlreadyExists.
INSTANTIATE_TEST_SUITE_P(
    Channel, ChannelFailureTable,
    ::testing::Values(
        FailureCase{"ReadMissingFile", nullptr,
                    [](ChannelBench& b) { OpenChannel(b.state, "none.txt", 1, ChannelMode::Read); },
                    kFileNotFound},
        FailureCase{
            "ReadInMissingFolder", nullptr,
            [](ChannelBench& b) { OpenChannel(b.state, "none/f.txt", 1, ChannelMode::Read); },
            kPathNotFound},
        FailureCase{
            "WriteInMissingFolder", nullptr,
            [](ChannelBench& b) { OpenChannel(b.state, "none/f.txt", 3, ChannelMode::Write); },
            kPathNotFound},
        FailureCase{
            "AppendInMissingFolder", nullptr,
            [](ChannelBench& b) { OpenChannel(b.state, "none/f.txt", 3, ChannelMode::Append); },
            kPathNotFound},
        FailureCase{"WriteFolderAsFile", nullptr,
                    [](ChannelBench& b) { OpenChannel(b.state, "folder", 3, ChannelMode::Write); },
                    kPathFileAccessError},
        FailureCase{"AppendFolderAsFile", nullptr,
                    [](ChannelBench& b) { OpenChannel(b.state, "folder", 3, ChannelMode::Append); },
                    kPathFileAccessError},
        FailureCase{"OpenOnAnOpenChannel", [](ChannelBench& b) { OpenF(b, 1, ChannelMode::Read); },
                    [](ChannelBench& b) { OpenChannel(b.state, "g.txt", 1, ChannelMode::Read); },
                    kFileAlreadyOpen},
        FailureCase{"AppendToFileOpenForReading",
                    [](ChannelBench& b) { OpenF(b, 1, ChannelMode::Read); },
                    [](ChannelBench& b) { OpenF(b, 2, ChannelMode::Append); }, kFileAlreadyOpen},
        FailureCase{"WriteFileOpenForAppending",
                    [](ChannelBench& b) { OpenF(b, 2, ChannelMode::Append); },
                    [](ChannelBench& b) { OpenF(b, 3, ChannelMode::Write); }, kFileAlreadyOpen},
        FailureCase{"ChannelZero", nullptr, [](ChannelBench& b) { OpenF(b, 0, ChannelMode::Read); },
                    kBadFileNameOrNumber},
        FailureCase{"Channel256", nullptr,
                    [](ChannelBench& b) { OpenF(b, 256, ChannelMode::Read); },
                    kBadFileNameOrNumber},
        FailureCase{"OpenWithClosedMode", nullptr,
                    [](ChannelBench& b) { OpenF(b, 1, ChannelMode::Closed); }, kBadFileMode},
        FailureCase{"CloseChannelZero", nullptr, [](ChannelBench& b) { CloseChannel(b.state, 0); },
                    kBadFileNameOrNumber},
        FailureCase{"CloseClosedChannelIsNothing", nullptr,
                    [](ChannelBench& b) {
                      // Channel 7 was never opened. Closing it twice raises nothing, so cleanup
                      // code may close a channel without asking whether it is open; a number out
                      // of range, such as 0, still raises.
                      CloseChannel(b.state, 7);
                      CloseChannel(b.state, 7);
                    },
                    0},
        FailureCase{"ReadClosedChannel", nullptr, [](ChannelBench& b) { b.Field(4); },
                    kBadFileNameOrNumber},
        FailureCase{"ReadWriteChannel", [](ChannelBench& b) { OpenF(b, 3, ChannelMode::Write); },
                    [](ChannelBench& b) { b.Field(3); }, kInputPastEndOfFile},
        FailureCase{"ReadIntegerAppendChannel",
                    [](ChannelBench& b) { OpenF(b, 3, ChannelMode::Append); },
                    [](ChannelBench& b) {
                      int16_t n = 0;
                      ReadIntegerField(b.state, 3, n);
                    },
                    kInputPastEndOfFile},
        FailureCase{"EndTestClosedChannel", nullptr,
                    [](ChannelBench& b) { AtEndOfFile(b.state, 9); }, kBadFileNameOrNumber},
        FailureCase{"EndTestWriteChannel", [](ChannelBench& b) { OpenF(b, 3, ChannelMode::Write); },
                    [](ChannelBench& b) { AtEndOfFile(b.state, 3); }, kBadFileMode},
        FailureCase{"EndTestAppendChannel",
                    [](ChannelBench& b) { OpenF(b, 3, ChannelMode::Append); },
                    [](ChannelBench& b) { AtEndOfFile(b.state, 3); }, kBadFileMode},
        FailureCase{"WriteLineReadChannel", [](ChannelBench& b) { OpenF(b, 1, ChannelMode::Read); },
                    [](ChannelBench& b) { WriteLine(b.state, 1, "x"); }, kBadFileMode},
        FailureCase{"WriteLineClosedChannel", nullptr,
                    [](ChannelBench& b) { WriteLine(b.state, 1, "x"); }, kBadFileNameOrNumber},
        FailureCase{"RewindClosedChannel", nullptr,
                    [](ChannelBench& b) { RewindChannel(b.state, 1); }, kBadFileNameOrNumber},
        FailureCase{"SyncReadChannel", [](ChannelBench& b) { OpenF(b, 1, ChannelMode::Read); },
                    [](ChannelBench& b) { SyncChannel(b.state, 1); }, kBadFileMode},
        FailureCase{"DeleteWithoutMatch", nullptr,
                    [](ChannelBench& b) { DeleteFiles(b.state, "none*.txt"); }, kFileNotFound},
        FailureCase{"DeleteInMissingFolder", nullptr,
                    [](ChannelBench& b) { DeleteFiles(b.state, "none/f.txt"); }, kFileNotFound},
        FailureCase{"DeleteOpenFile", [](ChannelBench& b) { OpenF(b, 5, ChannelMode::Read); },
                    [](ChannelBench& b) { DeleteFiles(b.state, "F.TXT"); }, kFileAlreadyOpen},
        FailureCase{"RenameOntoExisting", nullptr,
                    [](ChannelBench& b) { RenameFile(b.state, "f.txt", "G.txt"); },
                    kFileAlreadyExists},
        FailureCase{"RenameMissingFile", nullptr,
                    [](ChannelBench& b) { RenameFile(b.state, "none.txt", "h.txt"); },
                    kFileNotFound},
        FailureCase{"RenameIntoMissingFolder", nullptr,
                    [](ChannelBench& b) { RenameFile(b.state, "f.txt", "none/h.txt"); },
                    kPathNotFound},
        FailureCase{"RenameOpenOldFile", [](ChannelBench& b) { OpenF(b, 1, ChannelMode::Read); },
                    [](ChannelBench& b) { RenameFile(b.state, "f.txt", "h.txt"); },
                    kFileAlreadyOpen},
        FailureCase{"RenameOpenNewFile",
                    [](ChannelBench& b) { OpenChannel(b.state, "h.txt", 3, ChannelMode::Write); },
                    [](ChannelBench& b) { RenameFile(b.state, "f.txt", "h.txt"); },
                    kFileAlreadyOpen}),
    [](const auto& info) { return std::string(info.param.name); });

// Two kinds of failed open. On a channel in use, the old file stays open at its old place, so
// "first" can still be read; on a free channel, nothing is left open.
TEST(Channel, FailedOpenKeepsTheOldFileOrLeavesTheChannelClosed) {
  ChannelBench b;
  WriteFile("f.txt", "first\r\n");
  OpenChannel(b.state, "f.txt", 1, ChannelMode::Read);
  EXPECT_EQ(b.FailureOf([&] { OpenChannel(b.state, "f.txt", 1, ChannelMode::Read); }),
            kFileAlreadyOpen);
  EXPECT_EQ(b.Field(1), "first");
  EXPECT_EQ(b.FailureOf([&] { OpenChannel(b.state, "none.txt", 2, ChannelMode::Read); }),
            kFileNotFound);
  EXPECT_FALSE(IsChannelOpen(b.state, 2));
  // Reading may share a file among channels.
  OpenChannel(b.state, "f.txt", 2, ChannelMode::Read);
  EXPECT_EQ(b.Field(2), "first");
  // One count for each of the two refused opens; the shared read open of f.txt on channel 2 adds
  // none.
  EXPECT_EQ(b.state.trap.failureCount, 2);
}

struct FaultCase {
  const char* name;
  std::function<void(ChannelBench&)> setUp;
  // Runs once without a fault and then once per host call, each time on a new bench, so it must
  // make the same host calls on every run.
  std::function<void(ChannelBench&)> step;
  std::function<void(ChannelBench&)> unchanged;  // checks that the failed step had no effect
  HostError error;
  // Must hold for whichever host call fails; a step that maps the same error to different numbers
  // at different calls does not fit this table.
  int failure;
};

class FaultSeamTable : public ::testing::TestWithParam<FaultCase> {};

// Each host call of the step fails in turn; every time, the step raises the mapped number once
// and leaves no trace.
TEST_P(FaultSeamTable, EveryHostCallOfTheStep) {
  const FaultCase& c = GetParam();
  long calls = 0;
  {
    // A run without faults counts the host calls of the step. If it makes 5, the loop below runs
    // with k from 1 to 5. The block ends the life of this bench before the others are built.
    ChannelBench clean;
    if (c.setUp) c.setUp(clean);
    const long before = clean.HostCalls();
    EXPECT_EQ(clean.FailureOf([&] { c.step(clean); }), 0);
    calls = clean.HostCalls() - before;
  }
  // With no host call the loop would not run at all and the case would pass without testing
  // anything.
  ASSERT_GT(calls, 0);
  for (long k = 1; k <= calls; ++k) {
    ChannelBench b;
    // The file system holds a descriptor of the start folder from its first call on.
    std::vector<FolderEntry> entries;
    b.console.posixFiles.LookUp(".", ".", entries);
    // The base for the leak check, taken before the setup so that descriptors opened by the setup
    // count as leaks too if they are still open at the end.
    const int descriptors = OpenDescriptors();
    if (c.setUp) c.setUp(b);
    auto& faults = b.console.files.faults;
    // Set after the setup, so the setup's own calls are already in callCount and cannot be hit.
    // With callCount at 7 and k at 2, call 9 fails, the second one of the step.
    faults.failAtCall = faults.callCount + k;
    faults.injectedError = c.error;
    EXPECT_EQ(b.FailureOf([&] { c.step(b); }), c.failure) << "call " << k << " of " << calls;
    // Switched off before the checks, which may make host calls of their own through the channels.
    // Every case must supply the check, as it is called without a test for null.
    faults.failAtCall = 0;
    c.unchanged(b);
    // Channels a step rightly leaves open, as after a failed sync, are closed here so that their
    // descriptors do not count as leaks.
    CloseAllChannels(b.state);
    // What the file system holds to be quick (folders on the way, files closed) is no leak.
    EXPECT_EQ(OpenDescriptors(), descriptors + int(b.console.posixFiles.HeldDescriptors()))
        << "call " << k << " leaked a descriptor";
  }
}

// The fault cases share these two files. new.txt is left out on purpose: it is the target of the
// write and rename cases, and finding it afterwards means that a failed step left something
// behind.
void MakeFiles(ChannelBench& b) {
  WriteFile("game/f.txt", "data\r\n");
  WriteFile("game/g.txt", "other\r\n");
  b.state.gameFolder = "game";
}

// Channel 2 is the one the fault cases open, so this covers the open cases as well as a close that
// fails.
void ExpectNotOpen(ChannelBench& b) {
  EXPECT_FALSE(IsChannelOpen(b.state, 2));
}

void ExpectFilesAsMade(ChannelBench& b) {
  ExpectNotOpen(b);
  EXPECT_EQ(ReadFile("game/f.txt"), "data\r\n");
  EXPECT_EQ(ReadFile("game/g.txt"), "other\r\n");
  // A write open that fails after the host has created the file must remove it again, or this
  // finds an empty new.txt.
  EXPECT_FALSE(fs::exists("game/new.txt"));
}

// The lambda copies the path pointer, not its text, and runs long after this returns, so name and
// path must be string literals or live as long.
FaultCase OpenCase(const char* name, const char* path, ChannelMode mode, HostError error,
                   int failure) {
  return {name,
          MakeFiles,
          [=](ChannelBench& b) { OpenChannel(b.state, path, 2, mode); },
          ExpectFilesAsMade,
          error,
          failure};
}

// The number depends on the step as well as on the host error: DiskFull raises kTooManyFiles when
// a file is being opened but kDiskFull when lines are written. IoError on a read open comes out as
// kFileNotFound.
INSTANTIATE_TEST_SUITE_P(
    Channel, FaultSeamTable,
    ::testing::Values(
        OpenCase("ReadLocked", "./game/F.TXT", ChannelMode::Read, HostError::Locked,
                 kPermissionDenied),
        OpenCase("ReadRefused", "./game/f.txt", ChannelMode::Read, HostError::AccessDenied,
                 kPathFileAccessError),
        OpenCase("ReadOtherError", "./game/f.txt", ChannelMode::Read, HostError::IoError,
                 kFileNotFound),
        OpenCase("ReadFolderMissing", "./game/f.txt", ChannelMode::Read, HostError::FolderMissing,
                 kPathNotFound),
        OpenCase("WriteTooManyFiles", "./game/new.txt", ChannelMode::Write, HostError::TooManyFiles,
                 kTooManyFiles),
        OpenCase("WriteFullFolder", "./game/new.txt", ChannelMode::Write, HostError::DiskFull,
                 kTooManyFiles),
        OpenCase("WriteLocked", "./game/new.txt", ChannelMode::Write, HostError::Locked,
                 kPermissionDenied),
        OpenCase("WriteReadOnly", "./game/new.txt", ChannelMode::Write, HostError::AccessDenied,
                 kPathFileAccessError),
        OpenCase("AppendRefused", "./game/f.txt", ChannelMode::Append, HostError::AccessDenied,
                 kPathFileAccessError),
        OpenCase("AppendLocked", "./game/f.txt", ChannelMode::Append, HostError::Locked,
                 kPermissionDenied),
        FaultCase{"CloseAfterWrite",
                  [](ChannelBench& b) {
                    // The line is still in the buffer when the step starts, so the close has to
                    // write it. Even when that write fails, the channel must end up closed.
                    MakeFiles(b);
                    OpenChannel(b.state, "./game/new.txt", 2, ChannelMode::Write);
                    WriteLine(b.state, 2, "line");
                  },
                  [](ChannelBench& b) { CloseChannel(b.state, 2); }, ExpectNotOpen,
                  HostError::DiskFull, kDiskFull},
        FaultCase{"SyncDiskFull",
                  [](ChannelBench& b) {
                    MakeFiles(b);
                    OpenChannel(b.state, "./game/new.txt", 2, ChannelMode::Write);
                    WriteLine(b.state, 2, "line");
                  },
                  [](ChannelBench& b) { SyncChannel(b.state, 2); },
                  [](ChannelBench& b) {
                    // Unlike a failed close, a failed sync keeps the channel open and the line in
                    // the buffer, so the close that follows can write it. Exactly one copy must
                    // reach the file.
                    EXPECT_TRUE(IsChannelOpen(b.state, 2));
                    CloseChannel(b.state, 2);
                    EXPECT_EQ(ReadFile("game/new.txt"), "line\r\n") << "kept for a later write";
                  },
                  HostError::DiskFull, kDiskFull},
        FaultCase{"LongLineDiskFull",
                  [](ChannelBench& b) {
                    // A short line waits in the buffer first. The 70000 bytes that follow are
                    // enough for WriteLine itself to call the host, which a short line would not
                    // do.
                    MakeFiles(b);
                    OpenChannel(b.state, "./game/new.txt", 2, ChannelMode::Write);
                    WriteLine(b.state, 2, "first");
                  },
                  [](ChannelBench& b) { WriteLine(b.state, 2, std::string(70000, 'x')); },
                  [](ChannelBench& b) {
                    // The close must write the waiting "first" and no part of the long line, so
                    // the file ends up with 7 bytes. A piece left in the buffer would come out
                    // here as a broken line.
                    CloseChannel(b.state, 2);
                    EXPECT_EQ(ReadFile("game/new.txt"), "first\r\n") << "the line is taken back";
                  },
                  HostError::DiskFull, kDiskFull},
        FaultCase{"DeleteRefused", MakeFiles,
                  [](ChannelBench& b) { DeleteFiles(b.state, "./game/f.txt"); }, ExpectFilesAsMade,
                  HostError::AccessDenied, kPathFileAccessError},
        FaultCase{"DeleteLocked", MakeFiles,
                  [](ChannelBench& b) { DeleteFiles(b.state, "./game/*"); },
                  [](ChannelBench&) {
                    // Files deleted before the refused one stay deleted; the refused one is kept.
                    EXPECT_TRUE(fs::exists("game/f.txt") || fs::exists("game/g.txt"));
                  },
                  HostError::Locked, kPermissionDenied},
        FaultCase{"RenameAcrossDisks", MakeFiles,
                  [](ChannelBench& b) { RenameFile(b.state, "./game/f.txt", "./game/new.txt"); },
                  ExpectFilesAsMade, HostError::CrossDevice, kRenameAcrossDisks},
        FaultCase{"RenameExists", MakeFiles,
                  [](ChannelBench& b) { RenameFile(b.state, "./game/f.txt", "./game/new.txt"); },
                  ExpectFilesAsMade, HostError::Exists, kFileAlreadyExists},
        FaultCase{"ReplaceRefused", MakeFiles,
                  [](ChannelBench& b) { ReplaceFile(b.state, "./game/g.txt", "./game/f.txt"); },
                  [](ChannelBench&) {
                    // The last call syncs the folder after the swap; before it nothing changed.
                    EXPECT_TRUE(ReadFile("game/f.txt") == "data\r\n" ||
                                ReadFile("game/f.txt") == "other\r\n");
                  },
                  HostError::AccessDenied, kPathFileAccessError}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Channel, ReadFailureOfTheHostIsRaisedOnce) {
  ChannelBench b;
  WriteFile("f.txt", "abc,def\r\n");
  OpenChannel(b.state, "f.txt", 1, ChannelMode::Read);
  auto& faults = b.console.files.faults;
  // Set after the open, so the first host call of the read fails. The fault hits that one call
  // number, which is why the last read works without switching it off.
  faults.failAtCall = faults.callCount + 1;
  faults.injectedError = HostError::Locked;
  std::string field = "kept";
  EXPECT_EQ(b.FailureOf([&] { ReadField(b.state, 1, field); }), kPermissionDenied);
  EXPECT_EQ(field, "kept");
  // The failed read used up nothing and did not mark the channel as ended, so the same field can
  // be read on the next try.
  EXPECT_EQ(b.Field(1), "abc");
}

}  // namespace
}  // namespace lorvex
