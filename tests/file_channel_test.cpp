// File channels: the end-of-file test, the end-of-data mark, buffering, the name rules (letter
// case, refused characters, paths that leave the current directory or the game folder,
// wildcards), the failure number of each channel error, and the host's fault seam.
#include "console/file_channel.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "console/field_reader.h"
#include "flow/failure_trap.h"
#include "flow/game_state.h"
#include "host/file_system.h"
#include "tests/test_support.h"

namespace lorvex {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::ScratchFolder;
using testing::TestConsole;
using testing::WriteFile;

// A scratch folder as the current directory and a game state in it with no trap armed, so that
// every failure is only recorded and the run goes on.
struct Bench {
  ScratchFolder scratch;
  TestConsole console;
  GameState& state = console.state;

  // The failure a step raised, 0 for none; exactly one failure is expected at most.
  int FailureOf(const std::function<void()>& step) {
    const long before = state.trap.failureCount;
    step();
    const long raised = state.trap.failureCount - before;
    EXPECT_LE(raised, 1) << "a step raised more than one failure";
    return raised == 0 ? 0 : state.trap.lastFailure;
  }
  std::string Field(int channel) {
    std::string field = "<none>";
    ReadField(state, channel, field);
    return field;
  }
  long HostCalls() const { return console.files.faults.callCount; }
};

// ---- End of file and the end-of-data mark -----------------------------------------------------

struct EndCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> fieldsFirst;  // read with ReadField before the test
  bool atEnd;
  int nextReadFailure;  // what a further ReadField raises (0: it gives nextField)
  std::string nextField;
};

class EndOfFileTable : public ::testing::TestWithParam<EndCase> {};

TEST_P(EndOfFileTable, TestThenNextRead) {
  const EndCase& c = GetParam();
  Bench b;
  WriteFile("f.txt", c.bytes);
  OpenChannel(b.state, "f.txt", 1, ChannelMode::Read);
  for (const std::string& expected : c.fieldsFirst) EXPECT_EQ(b.Field(1), expected);
  EXPECT_EQ(AtEndOfFile(b.state, 1), c.atEnd);
  EXPECT_EQ(AtEndOfFile(b.state, 1), c.atEnd) << "the test consumes nothing";
  std::string next = "<none>";
  EXPECT_EQ(b.FailureOf([&] { ReadField(b.state, 1, next); }), c.nextReadFailure);
  EXPECT_EQ(next, c.nextReadFailure == 0 ? c.nextField : "<none>");
  if (c.nextReadFailure == kInputPastEndOfFile) {
    EXPECT_TRUE(AtEndOfFile(b.state, 1)) << "a read past the end leaves the channel at its end";
    EXPECT_EQ(b.FailureOf([&] { ReadField(b.state, 1, next); }), kInputPastEndOfFile);
  }
}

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
        EndCase{"MarkInsideQuotesEndsData", "\"a\x1A\"b", {"a"}, true, kInputPastEndOfFile, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Channel, RewindReadsTheFileAsItIsNow) {
  Bench b;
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
  Bench b;
  WriteFile("trailing.txt", "a\r\n\x1A");
  WriteFile("early.txt", "a\x1A" + std::string(200, 'y'));
  WriteFile("plain.txt", "a\r\n");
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
  Bench b;
  OpenChannel(b.state, "out.txt", 3, ChannelMode::Write);
  WriteLine(b.state, 3, " 5");
  WriteLine(b.state, 3, std::string("a\x1A\0z", 4));
  WriteLine(b.state, 3, "");
  CloseChannel(b.state, 3);
  EXPECT_EQ(ReadFile("out.txt"), std::string(" 5\r\na\x1A\0z\r\n\r\n", 12));
}

TEST(Channel, WriteOpenEmptiesAndWrittenLinesReadBack) {
  Bench b;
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

TEST(Channel, OutputIsBufferedUntilSyncOrClose) {
  Bench b;
  OpenChannel(b.state, "out.txt", 3, ChannelMode::Write);
  const long before = b.HostCalls();
  for (int i = 0; i < 2000; ++i) WriteLine(b.state, 3, "line " + std::to_string(i));
  EXPECT_LE(b.HostCalls() - before, 2) << "lines are collected, not written one by one";
  SyncChannel(b.state, 3);
  const auto synced = ReadFile("out.txt");
  ASSERT_TRUE(synced);
  EXPECT_EQ(synced->substr(0, 8), "line 0\r\n");
  EXPECT_EQ(synced->substr(synced->size() - 11), "line 1999\r\n");
  WriteLine(b.state, 3, "after sync");
  CloseChannel(b.state, 3);
  EXPECT_EQ(ReadFile("out.txt")->size(), synced->size() + 12);
  EXPECT_EQ(b.state.trap.failureCount, 0);
}

TEST(Channel, ReadingGoesThroughABuffer) {
  Bench b;
  std::string bytes;
  for (int i = 0; i < 20000; ++i) bytes += "field" + std::to_string(i) + "\r\n";
  WriteFile("big.txt", bytes);
  OpenChannel(b.state, "big.txt", 1, ChannelMode::Read);
  const long before = b.HostCalls();
  std::string field;
  int count = 0;
  while (!AtEndOfFile(b.state, 1) && count < 30000) {
    ReadField(b.state, 1, field);
    ++count;
  }
  EXPECT_EQ(count, 20000);
  EXPECT_EQ(field, "field19999");
  EXPECT_LE(b.HostCalls() - before, 10);
  RewindChannel(b.state, 1);
  ReadField(b.state, 1, field);
  CloseChannel(b.state, 1);
  EXPECT_EQ(field, "field0");
  EXPECT_EQ(b.state.trap.failureCount, 0);
  EXPECT_EQ(ReadFile("big.txt"), bytes) << "what was read ahead is never written back";
}

TEST(Channel, ReplaceFileSwapsInTheNewContent) {
  Bench b;
  WriteFile("Game/INV.VEX", "old\r\n");
  WriteFile("tmpinv", "new\r\n");
  b.state.gameFolder = "game";
  ReplaceFile(b.state, "tmpinv", "./game/inv.vex");
  EXPECT_EQ(b.state.trap.failureCount, 0);
  EXPECT_EQ(ReadFile("Game/INV.VEX"), "new\r\n") << "the file found under any case is replaced";
  EXPECT_FALSE(fs::exists("tmpinv"));
  EXPECT_FALSE(fs::exists("Game/inv.vex"));
  EXPECT_EQ(b.FailureOf([&] { ReplaceFile(b.state, "tmpinv", "./game/inv.vex"); }), kFileNotFound);
  OpenChannel(b.state, "./game/inv.vex", 2, ChannelMode::Read);
  WriteFile("tmpinv", "x");
  EXPECT_EQ(b.FailureOf([&] { ReplaceFile(b.state, "tmpinv", "./game/inv.vex"); }),
            kFileAlreadyOpen);
  EXPECT_EQ(ReadFile("Game/INV.VEX"), "new\r\n");
}

TEST(Channel, CloseAllChannelsWritesAndFrees) {
  Bench b;
  WriteFile("in.txt", "x");
  OpenChannel(b.state, "in.txt", 1, ChannelMode::Read);
  OpenChannel(b.state, "out.txt", 255, ChannelMode::Write);
  WriteLine(b.state, 255, "kept");
  CloseAllChannels(b.state);
  EXPECT_FALSE(IsChannelOpen(b.state, 1));
  EXPECT_FALSE(IsChannelOpen(b.state, 255));
  EXPECT_EQ(ReadFile("out.txt"), "kept\r\n");
}

// ---- Name rules -------------------------------------------------------------------------------

TEST(ChannelNames, FoldersAndFilesMatchWithoutRegardToCase) {
  Bench b;
  WriteFile("Game/Rooms/HALL.RM", "hall\r\n");
  b.state.gameFolder = "game";
  OpenChannel(b.state, "./game/rooms/hall.rm", 1, ChannelMode::Read);
  EXPECT_EQ(b.Field(1), "hall");
  EXPECT_EQ(b.state.channels.channels[1].fullName, "Game/Rooms/HALL.RM");
  // Another spelling of the same file is the same file for the already-open check.
  EXPECT_EQ(
      b.FailureOf([&] { OpenChannel(b.state, "./GAME/ROOMS/Hall.rm", 2, ChannelMode::Append); }),
      kFileAlreadyOpen);
  // A file that is created takes the name as the program built it, in the folder as found.
  OpenChannel(b.state, "./game/rooms/NewRoom.rm", 3, ChannelMode::Write);
  CloseChannel(b.state, 3);
  EXPECT_TRUE(fs::exists("Game/Rooms/NewRoom.rm"));
  EXPECT_EQ(b.state.trap.failureCount, 1);
}

TEST(ChannelNames, ExactMatchFirstElseFirstInByteOrder) {
  Bench b;
  WriteFile("d/file.txt", "exact");
  WriteFile("d/File.txt", "mixed");
  WriteFile("d/FILE.TXT", "upper");
  for (const auto& [path, content] : std::vector<std::pair<std::string, std::string>>{
           {"d/file.txt", "exact"}, {"d/File.txt", "mixed"}, {"d/fILE.txt", "upper"}}) {
    OpenChannel(b.state, path, 1, ChannelMode::Read);
    EXPECT_EQ(b.Field(1), content) << path;
    CloseChannel(b.state, 1);
  }
}

struct NameCase {
  std::string name;
  std::string path;
  int failure;
};

class NameRuleTable : public ::testing::TestWithParam<NameCase> {};

// Every path is opened for reading with the game folder "game"; the files below exist.
TEST_P(NameRuleTable, OpenForReading) {
  const NameCase& c = GetParam();
  Bench b;
  WriteFile("Game/int.vex", "header");
  WriteFile("Game/rooms/hall.rm", "hall");
  WriteFile("Game/SAVES/one.sav", "save");
  WriteFile("other/int.vex", "other game");
  WriteFile("a.b.c", "two dots");
  WriteFile("tmpinv", "scratch");
  b.state.gameFolder = "game";
  EXPECT_EQ(b.FailureOf([&] { OpenChannel(b.state, c.path, 1, ChannelMode::Read); }), c.failure);
  EXPECT_EQ(IsChannelOpen(b.state, 1), c.failure == 0);
}

std::vector<NameCase> NameCases() {
  std::vector<NameCase> cases = {
      {"GamePath", "./game/rooms/hall.rm", 0},
      {"BackslashSeparates", ".\\game\\rooms\\hall.rm", 0},
      {"DotDropped", "./game/./rooms/./hall.rm", 0},
      {"DotDotInsideTheGame", "./game/rooms/../int.vex", 0},
      {"DotDotBackIntoTheGame", "./game/../game/int.vex", 0},
      {"SubfolderOfTheGame", "./game/SAVES/one.sav", 0},
      {"SecondDotAllowed", "a.b.c", 0},
      {"PlainRelative", "tmpinv", 0},
      {"OtherFolderNotBuiltAsGamePath", "other/int.vex", 0},
      {"DotDotWithinCurrentDirectory", "other/../tmpinv", 0},
      {"RoomIdLeavingTheGame", "./game/rooms/../../other/int.vex", kBadFileName},
      {"SaveNameLeavingTheGame", "./game/SAVES/../../tmpinv", kBadFileName},
      {"GameFolderItself", "./game/rooms/..", kBadFileName},
      {"ClimbAboveCurrentDirectory", "../x", kBadFileName},
      {"ClimbLater", "other/../../x", kBadFileName},
      {"AbsoluteSlash", "/etc/hostname", kBadFileName},
      {"AbsoluteBackslash", "\\etc\\hostname", kBadFileName},
      {"DriveMark", "c:tmpinv", kBadFileName},
      {"Empty", "", kBadFileName},
      {"OnlyDot", ".", kBadFileName},
      {"StarOutsideDelete", "tmp*", kBadFileName},
      {"QuestionOutsideDelete", "tmpin?", kBadFileName},
      {"MissingFile", "./game/nothing.rm", kFileNotFound},
      {"MissingFolder", "./game/nowhere/hall.rm", kPathNotFound},
      {"FileNamedAsFolder", "tmpinv/x", kPathNotFound},
      {"FolderNamedAsFile", "./game/rooms", kPathFileAccessError},
  };
  static const std::vector<std::string> refused = {"\x01", "\x1f", "\"", "+", ",", ":", ";",
                                                   "<",    "=",    ">",  "[", "]", "|"};
  for (size_t i = 0; i < refused.size(); ++i) {
    cases.push_back({"Refused" + std::to_string(i), "tmp" + refused[i] + "inv", kBadFileName});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Channel, NameRuleTable, ::testing::ValuesIn(NameCases()),
                         [](const auto& info) { return info.param.name; });

TEST(ChannelNames, NameRulesApplyToDeleteAndRename) {
  Bench b;
  WriteFile("d/x.txt", "x");
  b.state.gameFolder = "d";
  EXPECT_EQ(b.FailureOf([&] { DeleteFiles(b.state, "d*/x.txt"); }), kBadFileName);
  EXPECT_EQ(b.FailureOf([&] { DeleteFiles(b.state, "./d/../x.txt"); }), kBadFileName);
  EXPECT_EQ(b.FailureOf([&] { DeleteFiles(b.state, "d/x,txt"); }), kBadFileName);
  EXPECT_EQ(b.FailureOf([&] { RenameFile(b.state, "d/x.txt", "d/y*.txt"); }), kBadFileName);
  EXPECT_EQ(b.FailureOf([&] { RenameFile(b.state, "d/x.txt", "../y.txt"); }), kBadFileName);
  EXPECT_EQ(b.FailureOf([&] { RenameFile(b.state, "./d/x.txt", "./d/../../y.txt"); }),
            kBadFileName);
  EXPECT_TRUE(fs::exists("d/x.txt"));
}

TEST(ChannelNames, DeleteMatchesWildcardsOnPlainFilesOnly) {
  Bench b;
  for (const char* name : {"d/a1.txt", "d/A2.TXT", "d/ab.txt", "d/b.txt", "d/.hidden", "d/a3.log"})
    WriteFile(name, "x");
  fs::create_directories("d/asub.txt");
  DeleteFiles(b.state, "d/a?.txt");
  EXPECT_FALSE(fs::exists("d/a1.txt"));
  EXPECT_FALSE(fs::exists("d/A2.TXT"));
  EXPECT_FALSE(fs::exists("d/ab.txt"));
  EXPECT_TRUE(fs::exists("d/a3.log"));
  DeleteFiles(b.state, "d/*");
  EXPECT_FALSE(fs::exists("d/b.txt"));
  EXPECT_FALSE(fs::exists("d/a3.log"));
  EXPECT_TRUE(fs::exists("d/.hidden"));
  EXPECT_TRUE(fs::is_directory("d/asub.txt"));
  EXPECT_EQ(b.state.trap.failureCount, 0);
  EXPECT_EQ(b.FailureOf([&] { DeleteFiles(b.state, "d/*"); }), kFileNotFound);
  EXPECT_EQ(b.FailureOf([&] { DeleteFiles(b.state, "d/.hidden"); }), kFileNotFound);
  EXPECT_EQ(b.FailureOf([&] { DeleteFiles(b.state, "d/asub.txt"); }), kFileNotFound);
}

TEST(ChannelNames, DeleteStopsAtAnOpenFile) {
  Bench b;
  WriteFile("d/a.txt", "x");
  WriteFile("d/b.txt", "x");
  OpenChannel(b.state, "d/b.txt", 1, ChannelMode::Read);
  EXPECT_EQ(b.FailureOf([&] { DeleteFiles(b.state, "D/*.TXT"); }), kFileAlreadyOpen);
  EXPECT_TRUE(fs::exists("d/b.txt"));
  CloseChannel(b.state, 1);
  DeleteFiles(b.state, "D/B.TXT");
  EXPECT_FALSE(fs::exists("d/b.txt"));
}

TEST(ChannelNames, RenameMovesAndChangesCase) {
  Bench b;
  WriteFile("d/old.txt", "content");
  fs::create_directories("e");
  RenameFile(b.state, "D/OLD.TXT", "E/new.txt");
  EXPECT_EQ(ReadFile("e/new.txt"), "content");
  RenameFile(b.state, "e/new.txt", "e/NEW.txt");
  EXPECT_EQ(ReadFile("e/NEW.txt"), "content");
  EXPECT_FALSE(fs::exists("e/new.txt"));
  EXPECT_EQ(b.state.trap.failureCount, 0);
}

// ---- Failure numbers --------------------------------------------------------------------------

struct FailureCase {
  const char* name;
  std::function<void(Bench&)> setUp;
  std::function<void(Bench&)> step;
  int failure;
};

class ChannelFailureTable : public ::testing::TestWithParam<FailureCase> {};

TEST_P(ChannelFailureTable, RaisesItsNumber) {
  const FailureCase& c = GetParam();
  Bench b;
  WriteFile("f.txt", "first\r\nsecond\r\n");
  WriteFile("g.txt", "other\r\n");
  fs::create_directories("folder");
  if (c.setUp) c.setUp(b);
  EXPECT_EQ(b.FailureOf([&] { c.step(b); }), c.failure);
}

void OpenF(Bench& b, int channel, ChannelMode mode) {
  OpenChannel(b.state, "f.txt", channel, mode);
}

INSTANTIATE_TEST_SUITE_P(
    Channel, ChannelFailureTable,
    ::testing::Values(
        FailureCase{"ReadMissingFile", nullptr,
                    [](Bench& b) { OpenChannel(b.state, "none.txt", 1, ChannelMode::Read); },
                    kFileNotFound},
        FailureCase{"ReadInMissingFolder", nullptr,
                    [](Bench& b) { OpenChannel(b.state, "none/f.txt", 1, ChannelMode::Read); },
                    kPathNotFound},
        FailureCase{"WriteInMissingFolder", nullptr,
                    [](Bench& b) { OpenChannel(b.state, "none/f.txt", 3, ChannelMode::Write); },
                    kPathNotFound},
        FailureCase{"AppendInMissingFolder", nullptr,
                    [](Bench& b) { OpenChannel(b.state, "none/f.txt", 3, ChannelMode::Append); },
                    kPathNotFound},
        FailureCase{"WriteFolderAsFile", nullptr,
                    [](Bench& b) { OpenChannel(b.state, "folder", 3, ChannelMode::Write); },
                    kPathFileAccessError},
        FailureCase{"AppendFolderAsFile", nullptr,
                    [](Bench& b) { OpenChannel(b.state, "folder", 3, ChannelMode::Append); },
                    kPathFileAccessError},
        FailureCase{"OpenOnAnOpenChannel", [](Bench& b) { OpenF(b, 1, ChannelMode::Read); },
                    [](Bench& b) { OpenChannel(b.state, "g.txt", 1, ChannelMode::Read); },
                    kFileAlreadyOpen},
        FailureCase{"AppendToFileOpenForReading", [](Bench& b) { OpenF(b, 1, ChannelMode::Read); },
                    [](Bench& b) { OpenF(b, 2, ChannelMode::Append); }, kFileAlreadyOpen},
        FailureCase{"WriteFileOpenForAppending", [](Bench& b) { OpenF(b, 2, ChannelMode::Append); },
                    [](Bench& b) { OpenF(b, 3, ChannelMode::Write); }, kFileAlreadyOpen},
        FailureCase{"ChannelZero", nullptr, [](Bench& b) { OpenF(b, 0, ChannelMode::Read); },
                    kBadFileNameOrNumber},
        FailureCase{"Channel256", nullptr, [](Bench& b) { OpenF(b, 256, ChannelMode::Read); },
                    kBadFileNameOrNumber},
        FailureCase{"OpenWithClosedMode", nullptr,
                    [](Bench& b) { OpenF(b, 1, ChannelMode::Closed); }, kBadFileMode},
        FailureCase{"CloseChannelZero", nullptr, [](Bench& b) { CloseChannel(b.state, 0); },
                    kBadFileNameOrNumber},
        FailureCase{"CloseClosedChannelIsNothing", nullptr,
                    [](Bench& b) {
                      CloseChannel(b.state, 7);
                      CloseChannel(b.state, 7);
                    },
                    0},
        FailureCase{"ReadClosedChannel", nullptr, [](Bench& b) { b.Field(4); },
                    kBadFileNameOrNumber},
        FailureCase{"ReadWriteChannel", [](Bench& b) { OpenF(b, 3, ChannelMode::Write); },
                    [](Bench& b) { b.Field(3); }, kInputPastEndOfFile},
        FailureCase{"ReadIntegerAppendChannel", [](Bench& b) { OpenF(b, 3, ChannelMode::Append); },
                    [](Bench& b) {
                      int16_t n = 0;
                      ReadIntegerField(b.state, 3, n);
                    },
                    kInputPastEndOfFile},
        FailureCase{"EndTestClosedChannel", nullptr, [](Bench& b) { AtEndOfFile(b.state, 9); },
                    kBadFileNameOrNumber},
        FailureCase{"EndTestWriteChannel", [](Bench& b) { OpenF(b, 3, ChannelMode::Write); },
                    [](Bench& b) { AtEndOfFile(b.state, 3); }, kBadFileMode},
        FailureCase{"EndTestAppendChannel", [](Bench& b) { OpenF(b, 3, ChannelMode::Append); },
                    [](Bench& b) { AtEndOfFile(b.state, 3); }, kBadFileMode},
        FailureCase{"WriteLineReadChannel", [](Bench& b) { OpenF(b, 1, ChannelMode::Read); },
                    [](Bench& b) { WriteLine(b.state, 1, "x"); }, kBadFileMode},
        FailureCase{"WriteLineClosedChannel", nullptr, [](Bench& b) { WriteLine(b.state, 1, "x"); },
                    kBadFileNameOrNumber},
        FailureCase{"RewindClosedChannel", nullptr, [](Bench& b) { RewindChannel(b.state, 1); },
                    kBadFileNameOrNumber},
        FailureCase{"SyncReadChannel", [](Bench& b) { OpenF(b, 1, ChannelMode::Read); },
                    [](Bench& b) { SyncChannel(b.state, 1); }, kBadFileMode},
        FailureCase{"DeleteWithoutMatch", nullptr,
                    [](Bench& b) { DeleteFiles(b.state, "none*.txt"); }, kFileNotFound},
        FailureCase{"DeleteInMissingFolder", nullptr,
                    [](Bench& b) { DeleteFiles(b.state, "none/f.txt"); }, kFileNotFound},
        FailureCase{"DeleteOpenFile", [](Bench& b) { OpenF(b, 5, ChannelMode::Read); },
                    [](Bench& b) { DeleteFiles(b.state, "F.TXT"); }, kFileAlreadyOpen},
        FailureCase{"RenameOntoExisting", nullptr,
                    [](Bench& b) { RenameFile(b.state, "f.txt", "G.txt"); }, kFileAlreadyExists},
        FailureCase{"RenameMissingFile", nullptr,
                    [](Bench& b) { RenameFile(b.state, "none.txt", "h.txt"); }, kFileNotFound},
        FailureCase{"RenameIntoMissingFolder", nullptr,
                    [](Bench& b) { RenameFile(b.state, "f.txt", "none/h.txt"); }, kPathNotFound},
        FailureCase{"RenameOpenOldFile", [](Bench& b) { OpenF(b, 1, ChannelMode::Read); },
                    [](Bench& b) { RenameFile(b.state, "f.txt", "h.txt"); }, kFileAlreadyOpen},
        FailureCase{"RenameOpenNewFile",
                    [](Bench& b) { OpenChannel(b.state, "h.txt", 3, ChannelMode::Write); },
                    [](Bench& b) { RenameFile(b.state, "f.txt", "h.txt"); }, kFileAlreadyOpen}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Channel, FailedOpenKeepsTheOldFileOrLeavesTheChannelClosed) {
  Bench b;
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
  EXPECT_EQ(b.state.trap.failureCount, 2);
}

// The lowest free descriptor: equal before and after an operation when it leaks none.
int LowestFreeDescriptor() {
  const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ::close(fd);
  return fd;
}

struct FaultCase {
  const char* name;
  std::function<void(Bench&)> setUp;
  std::function<void(Bench&)> step;
  std::function<void(Bench&)> unchanged;  // checks that the failed step had no effect
  HostError error;
  int failure;
};

class FaultSeamTable : public ::testing::TestWithParam<FaultCase> {};

// Each host call of the step fails in turn; every time, the step raises the mapped number once
// and leaves no trace.
TEST_P(FaultSeamTable, EveryHostCallOfTheStep) {
  const FaultCase& c = GetParam();
  long calls = 0;
  {
    Bench clean;
    if (c.setUp) c.setUp(clean);
    const long before = clean.HostCalls();
    EXPECT_EQ(clean.FailureOf([&] { c.step(clean); }), 0);
    calls = clean.HostCalls() - before;
  }
  ASSERT_GT(calls, 0);
  for (long k = 1; k <= calls; ++k) {
    Bench b;
    // The file system holds a descriptor of the start folder from its first call on.
    std::vector<FolderEntry> entries;
    b.console.posixFiles.LookUp(".", ".", entries);
    const int descriptor = LowestFreeDescriptor();
    if (c.setUp) c.setUp(b);
    auto& faults = b.console.files.faults;
    faults.failAtCall = faults.callCount + k;
    faults.injectedError = c.error;
    EXPECT_EQ(b.FailureOf([&] { c.step(b); }), c.failure) << "call " << k << " of " << calls;
    faults.failAtCall = 0;
    c.unchanged(b);
    CloseAllChannels(b.state);
    EXPECT_EQ(LowestFreeDescriptor(), descriptor) << "call " << k << " leaked a descriptor";
  }
}

void MakeFiles(Bench& b) {
  WriteFile("game/f.txt", "data\r\n");
  WriteFile("game/g.txt", "other\r\n");
  b.state.gameFolder = "game";
}

void ExpectNotOpen(Bench& b) {
  EXPECT_FALSE(IsChannelOpen(b.state, 2));
}

void ExpectFilesAsMade(Bench& b) {
  ExpectNotOpen(b);
  EXPECT_EQ(ReadFile("game/f.txt"), "data\r\n");
  EXPECT_EQ(ReadFile("game/g.txt"), "other\r\n");
  EXPECT_FALSE(fs::exists("game/new.txt"));
}

FaultCase OpenCase(const char* name, const char* path, ChannelMode mode, HostError error,
                   int failure) {
  return {
      name,  MakeFiles, [=](Bench& b) { OpenChannel(b.state, path, 2, mode); }, ExpectFilesAsMade,
      error, failure};
}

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
                  [](Bench& b) {
                    MakeFiles(b);
                    OpenChannel(b.state, "./game/new.txt", 2, ChannelMode::Write);
                    WriteLine(b.state, 2, "line");
                  },
                  [](Bench& b) { CloseChannel(b.state, 2); }, ExpectNotOpen, HostError::DiskFull,
                  kDiskFull},
        FaultCase{"SyncDiskFull",
                  [](Bench& b) {
                    MakeFiles(b);
                    OpenChannel(b.state, "./game/new.txt", 2, ChannelMode::Write);
                    WriteLine(b.state, 2, "line");
                  },
                  [](Bench& b) { SyncChannel(b.state, 2); },
                  [](Bench& b) {
                    EXPECT_TRUE(IsChannelOpen(b.state, 2));
                    CloseChannel(b.state, 2);
                    EXPECT_EQ(ReadFile("game/new.txt"), "line\r\n") << "kept for a later write";
                  },
                  HostError::DiskFull, kDiskFull},
        FaultCase{"LongLineDiskFull",
                  [](Bench& b) {
                    MakeFiles(b);
                    OpenChannel(b.state, "./game/new.txt", 2, ChannelMode::Write);
                    WriteLine(b.state, 2, "first");
                  },
                  [](Bench& b) { WriteLine(b.state, 2, std::string(70000, 'x')); },
                  [](Bench& b) {
                    CloseChannel(b.state, 2);
                    EXPECT_EQ(ReadFile("game/new.txt"), "first\r\n") << "the line is taken back";
                  },
                  HostError::DiskFull, kDiskFull},
        FaultCase{"DeleteRefused", MakeFiles,
                  [](Bench& b) { DeleteFiles(b.state, "./game/f.txt"); }, ExpectFilesAsMade,
                  HostError::AccessDenied, kPathFileAccessError},
        FaultCase{"DeleteLocked", MakeFiles, [](Bench& b) { DeleteFiles(b.state, "./game/*"); },
                  [](Bench&) {
                    // Files deleted before the refused one stay deleted; the refused one is kept.
                    EXPECT_TRUE(fs::exists("game/f.txt") || fs::exists("game/g.txt"));
                  },
                  HostError::Locked, kPermissionDenied},
        FaultCase{"RenameAcrossDisks", MakeFiles,
                  [](Bench& b) { RenameFile(b.state, "./game/f.txt", "./game/new.txt"); },
                  ExpectFilesAsMade, HostError::CrossDevice, kRenameAcrossDisks},
        FaultCase{"RenameExists", MakeFiles,
                  [](Bench& b) { RenameFile(b.state, "./game/f.txt", "./game/new.txt"); },
                  ExpectFilesAsMade, HostError::Exists, kFileAlreadyExists},
        FaultCase{"ReplaceRefused", MakeFiles,
                  [](Bench& b) { ReplaceFile(b.state, "./game/g.txt", "./game/f.txt"); },
                  [](Bench&) {
                    // The last call syncs the folder after the swap; before it nothing changed.
                    EXPECT_TRUE(ReadFile("game/f.txt") == "data\r\n" ||
                                ReadFile("game/f.txt") == "other\r\n");
                  },
                  HostError::AccessDenied, kPathFileAccessError}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Channel, ReadFailureOfTheHostIsRaisedOnce) {
  Bench b;
  WriteFile("f.txt", "abc,def\r\n");
  OpenChannel(b.state, "f.txt", 1, ChannelMode::Read);
  auto& faults = b.console.files.faults;
  faults.failAtCall = faults.callCount + 1;
  faults.injectedError = HostError::Locked;
  std::string field = "kept";
  EXPECT_EQ(b.FailureOf([&] { ReadField(b.state, 1, field); }), kPermissionDenied);
  EXPECT_EQ(field, "kept");
  EXPECT_EQ(b.Field(1), "abc");
}

}  // namespace
}  // namespace lorvex
