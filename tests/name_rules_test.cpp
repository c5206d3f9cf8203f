// The name rules, through the channel operations that apply them: letter case, refused
// characters, paths that leave the current directory or the game folder, and wildcards.
#include "files/name_rules.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "files/file_channel.h"
#include "state/failure_trap.h"
#include "state/game_state.h"
#include "tests/test_support.h"

namespace lorvex {
namespace {

using testing::PrintTo;

namespace fs = std::filesystem;
using testing::ChannelBench;
using testing::ReadFile;
using testing::WriteFile;

// The folder on disk is "Game", the setting is "game" and the path says "game/rooms/hall.rm", so a
// match has to disregard case in the folders as well as in the file name.
TEST(ChannelNames, FoldersAndFilesMatchWithoutRegardToCase) {
  ChannelBench b;
  WriteFile("Game/Rooms/HALL.RM", "hall\r\n");
  b.state.gameFolder = "game";
  OpenChannel(b.state, "./game/rooms/hall.rm", 1, ChannelMode::Read);
  EXPECT_EQ(b.Field(1), "hall");
  // The recorded name is the disk's spelling with the leading "./" gone; two spellings can be
  // known as one file because both end up at this name.
  EXPECT_EQ(b.state.channels.channels[1].fullName, "Game/Rooms/HALL.RM");
  // Another spelling of the same file is the same file for the already-open check.
  EXPECT_EQ(
      b.FailureOf([&] { OpenChannel(b.state, "./GAME/ROOMS/Hall.rm", 2, ChannelMode::Append); }),
      kFileAlreadyOpen);
  // A file that is created takes the name as the program built it, in the folder as found.
  OpenChannel(b.state, "./game/rooms/NewRoom.rm", 3, ChannelMode::Write);
  CloseChannel(b.state, 3);
  EXPECT_TRUE(fs::exists("Game/Rooms/NewRoom.rm"));
  // The one failure counted is the refused second opening; creating and closing NewRoom.rm raised
  // none.
  EXPECT_EQ(b.state.trap.failureCount, 1);
}

// Needs a disk that tells case apart: elsewhere the three writes would land in one file and the
// contents could not differ.
TEST(ChannelNames, ExactMatchFirstElseFirstInByteOrder) {
  ChannelBench b;
  WriteFile("d/file.txt", "exact");
  WriteFile("d/File.txt", "mixed");
  WriteFile("d/FILE.TXT", "upper");
  // The first two paths each have an exact match. "d/fILE.txt" has none, so byte order decides:
  // capitals sort before small letters, which puts FILE.TXT before File.txt and file.txt, and
  // "upper" is read.
  for (const auto& [path, content] : std::vector<std::pair<std::string, std::string>>{
           {"d/file.txt", "exact"}, {"d/File.txt", "mixed"}, {"d/fILE.txt", "upper"}}) {
    OpenChannel(b.state, path, 1, ChannelMode::Read);
    EXPECT_EQ(b.Field(1), content) << path;
    // Frees channel 1 for the next path of the loop.
    CloseChannel(b.state, 1);
  }
}

struct NameCase {
  // Becomes the last part of the test's name, so it must be unique and made of letters and digits.
  std::string name;
  std::string path;
  // The failure code expected, or 0 when the file must open.
  int failure;
};

class NameRuleTable : public ::testing::TestWithParam<NameCase> {};

// Every path is opened for reading with the game folder "game"; the files below exist.
TEST_P(NameRuleTable, OpenForReading) {
  const NameCase& c = GetParam();
  ChannelBench b;
  WriteFile("Game/int.vex", "header");
  WriteFile("Game/rooms/hall.rm", "hall");
  WriteFile("Game/SAVES/one.sav", "save");
  // This file and tmpinv lie outside the game folder but do exist, so a path that leaves the game
  // is refused for leaving and not because its target is missing.
  WriteFile("other/int.vex", "other game");
  WriteFile("a.b.c", "two dots");
  WriteFile("tmpinv", "scratch");
  b.state.gameFolder = "game";
  EXPECT_EQ(b.FailureOf([&] { OpenChannel(b.state, c.path, 1, ChannelMode::Read); }), c.failure);
  // A refused opening must also leave the channel closed.
  EXPECT_EQ(IsChannelOpen(b.state, 1), c.failure == 0);
}

// Paths beginning with "./game/" are held to the game folder, others to the current directory. So
// "./game/SAVES/../../tmpinv" is refused although "other/../tmpinv" opens the same file. What
// counts is where a path ends: "./game/../game/int.vex" steps out and back in and is accepted. The
// gamex and gam cases make sure the folder's name is compared whole, not as a prefix.
std::vector<NameCase> NameCases() {
  std::vector<NameCase> cases = {
      {"GamePath", "./game/rooms/hall.rm", 0},
      {"BackslashSeparates", ".\\game\\rooms\\hall.rm", 0},
      {"DotDropped", "./game/./rooms/./hall.rm", 0},
      {"DotDotInsideTheGame", "./game/rooms/../int.vex", 0},
      {"DotDotBackIntoTheGame", "./game/../game/int.vex", 0},
      {"DotDotBackIntoTheGameOtherwiseSpelled", "./game/../GAME/int.vex", 0},
      {"EmptyNamesDropped", "./game//rooms///hall.rm", 0},
      {"TrailingSeparator", "./game/rooms/hall.rm/", 0},
      {"DotDotAfterDot", "./game/./rooms/./../int.vex", 0},
      {"SubfolderOfTheGame", "./game/SAVES/one.sav", 0},
      {"SecondDotAllowed", "a.b.c", 0},
      {"PlainRelative", "tmpinv", 0},
      {"OtherFolderNotBuiltAsGamePath", "other/int.vex", 0},
      {"DotDotWithinCurrentDirectory", "other/../tmpinv", 0},
      {"RoomIdLeavingTheGame", "./game/rooms/../../other/int.vex", kBadFileName},
      {"SaveNameLeavingTheGame", "./game/SAVES/../../tmpinv", kBadFileName},
      {"GameFolderItself", "./game/rooms/..", kBadFileName},
      {"GameFolderNameLonger", "./game/../gamex/int.vex", kBadFileName},
      {"GameFolderNameShorter", "./game/../gam/int.vex", kBadFileName},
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
  // Wildcards and separators are left out here because they have cases of their own above; the
  // colon is tried in both places, there as a drive mark and here inside a name.
  static const std::vector<std::string> refused = {"\x01", "\x1f", "\"", "+", ",", ":", ";",
                                                   "<",    "=",    ">",  "[", "]", "|"};
  for (size_t i = 0; i < refused.size(); ++i) {
    // The case is named by its index, since the character itself may not stand in a test name. No
    // file such as "tmp+inv" exists, so a character wrongly let through would show as
    // kFileNotFound.
    cases.push_back({"Refused" + std::to_string(i), "tmp" + refused[i] + "inv", kBadFileName});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Channel, NameRuleTable, ::testing::ValuesIn(NameCases()),
                         [](const auto& info) { return info.param.name; });

TEST(ChannelNames, NameRulesApplyToDeleteAndRename) {
  ChannelBench b;
  WriteFile("d/x.txt", "x");
  b.state.gameFolder = "d";
  // Wildcards belong to the last name of a path; in a folder's name they are refused even for a
  // delete.
  EXPECT_EQ(b.FailureOf([&] { DeleteFiles(b.state, "d*/x.txt"); }), kBadFileName);
  // Without the leading "./d/" this would be an ordinary path in the current directory; built as a
  // game path, it leaves the game folder "d".
  EXPECT_EQ(b.FailureOf([&] { DeleteFiles(b.state, "./d/../x.txt"); }), kBadFileName);
  EXPECT_EQ(b.FailureOf([&] { DeleteFiles(b.state, "d/x,txt"); }), kBadFileName);
  // A rename takes no wildcards, unlike a delete.
  EXPECT_EQ(b.FailureOf([&] { RenameFile(b.state, "d/x.txt", "d/y*.txt"); }), kBadFileName);
  EXPECT_EQ(b.FailureOf([&] { RenameFile(b.state, "d/x.txt", "../y.txt"); }), kBadFileName);
  EXPECT_EQ(b.FailureOf([&] { RenameFile(b.state, "./d/x.txt", "./d/../../y.txt"); }),
            kBadFileName);
  // Each refusal has to come before anything is touched, so the file is still there after all six.
  EXPECT_TRUE(fs::exists("d/x.txt"));
}

TEST(ChannelNames, DeleteMatchesWildcardsOnPlainFilesOnly) {
  ChannelBench b;
  for (const char* name : {"d/a1.txt", "d/A2.TXT", "d/ab.txt", "d/b.txt", "d/.hidden", "d/a3.log"})
    WriteFile(name, "x");
  // A folder with a file's name, to show that a matching pattern passes over folders.
  fs::create_directories("d/asub.txt");
  // "?" stands for one character and case is disregarded, so a1.txt, A2.TXT and ab.txt go, while
  // a3.log and b.txt do not fit.
  DeleteFiles(b.state, "d/a?.txt");
  EXPECT_FALSE(fs::exists("d/a1.txt"));
  EXPECT_FALSE(fs::exists("d/A2.TXT"));
  EXPECT_FALSE(fs::exists("d/ab.txt"));
  EXPECT_TRUE(fs::exists("d/a3.log"));
  // Now the pattern fits the folder and .hidden too; both must survive, and passing over them is
  // no failure.
  DeleteFiles(b.state, "d/*");
  EXPECT_FALSE(fs::exists("d/b.txt"));
  EXPECT_FALSE(fs::exists("d/a3.log"));
  EXPECT_TRUE(fs::exists("d/.hidden"));
  EXPECT_TRUE(fs::is_directory("d/asub.txt"));
  EXPECT_EQ(b.state.trap.failureCount, 0);
  // With just the folder and .hidden left, nothing can be deleted, which is reported as a missing
  // file. Naming either one exactly gives the same answer.
  EXPECT_EQ(b.FailureOf([&] { DeleteFiles(b.state, "d/*"); }), kFileNotFound);
  EXPECT_EQ(b.FailureOf([&] { DeleteFiles(b.state, "d/.hidden"); }), kFileNotFound);
  EXPECT_EQ(b.FailureOf([&] { DeleteFiles(b.state, "d/asub.txt"); }), kFileNotFound);
}

TEST(ChannelNames, DeleteStopsAtAnOpenFile) {
  ChannelBench b;
  WriteFile("d/a.txt", "x");
  WriteFile("d/b.txt", "x");
  OpenChannel(b.state, "d/b.txt", 1, ChannelMode::Read);
  // The pattern matches both files, and the open b.txt makes the delete fail. What is pinned is
  // that the open file survives, not what becomes of a.txt.
  EXPECT_EQ(b.FailureOf([&] { DeleteFiles(b.state, "D/*.TXT"); }), kFileAlreadyOpen);
  EXPECT_TRUE(fs::exists("d/b.txt"));
  CloseChannel(b.state, 1);
  DeleteFiles(b.state, "D/B.TXT");
  EXPECT_FALSE(fs::exists("d/b.txt"));
}

TEST(ChannelNames, RenameMovesAndChangesCase) {
  ChannelBench b;
  WriteFile("d/old.txt", "content");
  fs::create_directories("e");
  // The folder "E" is matched to the existing "e", while the new file name is kept as given.
  RenameFile(b.state, "D/OLD.TXT", "E/new.txt");
  EXPECT_EQ(ReadFile("e/new.txt"), "content");
  // Disregarding case, the new name matches the very file being renamed; that must not count as a
  // clash.
  RenameFile(b.state, "e/new.txt", "e/NEW.txt");
  EXPECT_EQ(ReadFile("e/NEW.txt"), "content");
  EXPECT_FALSE(fs::exists("e/new.txt"));
  EXPECT_EQ(b.state.trap.failureCount, 0);
}

}  // namespace
}  // namespace lorvex
